#pragma once
// Answers to the page while a modal loop holds the window's thread.
//
// A modal loop (a message box owned by the window, the system menu, moving or
// sizing by the frame) takes the answer queue's notification and drops it,
// as it names no window. While such a loop runs, a hook runs the answers when
// the loop takes the notification. It is set when the window hears that a
// loop begins and removed as soon as the message loop has control again, so
// the ordinary loop pays nothing for it.
namespace zolva {

class PageBridge;

// A modal loop is starting on this thread: its notifications go to `bridge`.
void watchModalLoop(PageBridge& bridge);
// The message loop has control again.
void endModalWatch();

}  // namespace zolva
