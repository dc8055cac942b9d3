#pragma once
// Someone else's loop: a modal loop on the window's thread, running inside a
// message the program's own loop (runOwnLoopOnce in app_window.cpp, from the
// first web view's making on) dispatched. A message box, moving or sizing any
// of the thread's windows by its frame, a menu and the question's own box are
// such loops.
//
// Work that runs a loop of its own (the question), or must not start inside
// another loop (a rebuild, the next attempt after a failed one), is held by
// the web view's life (WebViewLife) until the own loop has control again.
//
// Meanwhile the page's answers still run: a modal loop takes the answer
// queue's notification and drops it, as it names no window, so a hook runs
// the answers when such a loop takes it. The hook is set when the window
// hears that a loop begins and removed when the own loop has control again,
// so the ordinary loop pays nothing for it.
#include <windows.h>

namespace zolva {

class PageBridge;

class ForeignLoops {
 public:
  explicit ForeignLoops(PageBridge& bridge) : bridge_(bridge) {}
  ForeignLoops(const ForeignLoops&) = delete;
  ForeignLoops& operator=(const ForeignLoops&) = delete;

  // A modal loop is starting on this thread: the page's answers run inside it.
  void watch();
  // The program's own loop has control: the watch ends.
  void ownLoop();

 private:
  PageBridge& bridge_;
};

}  // namespace zolva
