/*
 * Keeps page answers running during modal loops and parks other work until they end. watch
 * installs a thread message hook, hold collects messages, and release removes the hook and hands
 * the collected messages back. The hook state is shared by the whole file, not kept per object.
 */
#include "foreign_loops.hpp"

#include <algorithm>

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

// A move, size or menu loop of any window of this thread.
bool threadInFrameOrMenuLoop() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  constexpr DWORD kLoops = GUI_INMOVESIZE | GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & kLoops);
}

}  // namespace

void ForeignLoops::watch() {
  if (hook) return;
  watched = &bridge_;
  hook = SetWindowsHookExW(WH_GETMESSAGE, answersInModalLoops, nullptr, GetCurrentThreadId());
}

void ForeignLoops::hold(UINT message) {
  if (std::find(held_.begin(), held_.end(), message) == held_.end()) held_.push_back(message);
}

std::vector<UINT> ForeignLoops::release() {
  endWatch();
  if (held_.empty() || threadInFrameOrMenuLoop()) return {};
  std::vector<UINT> due;
  // Swapping empties the list first, so messages held while the returned work runs wait for the
  // next release.
  due.swap(held_);
  return due;
}

}  // namespace zolva
