#include "foreign_loops.hpp"

#include "page_bridge.hpp"
#include "thread_messages.hpp"

namespace zolva {

namespace {

// One watch at a time, for the thread's one window.
HHOOK hook = nullptr;
// Set before the hook is installed, because the hook procedure uses it unchecked.
PageBridge* watched = nullptr;

LRESULT CALLBACK answersInModalLoops(int code, WPARAM removal, LPARAM lParam) noexcept {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  // A message only peeked at stays queued and is seen again, so answers run on removal alone.
  if (code == HC_ACTION && removal == PM_REMOVE && message->message == kQueuedAnswers && !message->hwnd) {
    watched->runQueuedAnswers();
  }
  return CallNextHookEx(nullptr, code, removal, lParam);
}

void endWatch() {
  if (hook) (void)UnhookWindowsHookEx(hook);
  hook = nullptr;
}

}  // namespace

void ForeignLoops::watch() {
  if (hook) return;
  watched = &bridge_;
  hook = SetWindowsHookExW(WH_GETMESSAGE, answersInModalLoops, nullptr, GetCurrentThreadId());
}

void ForeignLoops::ownLoop() { endWatch(); }

}  // namespace zolva
