#include "modal_loop_watch.hpp"

#include <windows.h>

#include "page_bridge.hpp"

namespace zolva {

namespace {

HHOOK hook = nullptr;
PageBridge* watched = nullptr;

LRESULT CALLBACK answersInModalLoops(int code, WPARAM removal, LPARAM lParam) noexcept {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && removal == PM_REMOVE && message->message == WM_APP && !message->hwnd) {
    watched->runQueuedAnswers();
  }
  return CallNextHookEx(nullptr, code, removal, lParam);
}

}  // namespace

void watchModalLoop(PageBridge& bridge) {
  if (hook) return;
  watched = &bridge;
  hook = SetWindowsHookExW(WH_GETMESSAGE, answersInModalLoops, nullptr, GetCurrentThreadId());
}

void endModalWatch() {
  if (hook) (void)UnhookWindowsHookEx(hook);
  hook = nullptr;
}

}  // namespace zolva
