#pragma once
// Someone else's loop: a modal loop on the window's thread, running inside a
// message the program's own loop (runMessageLoop) dispatched. A message box,
// moving or sizing any of the thread's windows by its frame, a menu, the
// question's own box and the making of a web view are such loops.
//
// Work that waits for messages of its own (a rebuild, the question) would
// run its wait inside such a loop and take that loop's input, or the loop
// would take the work's: it runs only from the program's own loop. Reaching
// the window from any other loop, it is held, and handed back when the own
// loop has control again, which is when every loop inside it has returned.
//
// Meanwhile the page's answers still run: a modal loop takes the answer
// queue's notification and drops it, as it names no window, so a hook runs
// the answers when such a loop takes it. The hook is set when the window
// hears that a loop begins and removed when the own loop has control again,
// so the ordinary loop pays nothing for it.
#include <windows.h>

#include <vector>

namespace zolva {

class PageBridge;

class ForeignLoops {
 public:
  explicit ForeignLoops(PageBridge& bridge) : bridge_(bridge) {}
  ForeignLoops(const ForeignLoops&) = delete;
  ForeignLoops& operator=(const ForeignLoops&) = delete;

  // A modal loop is starting on this thread: the page's answers run inside it.
  void watch();
  // `message` reached the window from a loop other than the program's own:
  // it waits. Each message is held once, however often it came.
  void hold(UINT message);
  // The program's own loop has control: the watch ends, and the held work
  // comes back, in the order it was first held. Nothing while the thread is
  // still in a move, size or menu loop (which can't be, from the own loop;
  // the thread's state is asked all the same).
  [[nodiscard]] std::vector<UINT> release();

 private:
  PageBridge& bridge_;
  std::vector<UINT> held_;
};

}  // namespace zolva
