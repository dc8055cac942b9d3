#include "question_key_filter.hpp"

#include <windows.h>

#include <deque>
#include <optional>
#include <vector>

#include "../core/question_keys.hpp"

namespace zolva {

namespace {

// The dialog loop of a message box hands every message to the thread's
// WH_MSGFILTER hook (MSGF_DIALOGBOX) before IsDialogMessageW sees it; a
// message the hook takes goes no further, so a key the hook keeps neither
// presses the default button (Enter) nor becomes a character (a mnemonic).
// A lone key is kept for a moment and then posted again, with its key-up,
// for the box to handle as usual.
struct State {
  HHOOK hook = nullptr;
  UINT_PTR timer = 0;
  std::optional<QuestionKeys> keys;
  std::vector<MSG> held;    // the held key's messages, down first
  std::deque<MSG> passing;  // posted again: the hook lets these through
};
State state;

bool sameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

void CALLBACK heldKeyDue(HWND, UINT, UINT_PTR, DWORD) noexcept;

void stopTimer() {
  if (state.timer) (void)KillTimer(nullptr, state.timer);
  state.timer = 0;
}

// The timer comes back for a held key once it may pass.
void armTimer() {
  stopTimer();
  if (const auto wait = state.keys->msUntilHeldKeyPasses(GetTickCount64())) {
    state.timer = SetTimer(nullptr, 0, static_cast<UINT>(*wait) + 1, heldKeyDue);
  }
}

// The held key passes, with its release, once it has stood alone long enough.
void settle() {
  if (state.keys->heldKeyPasses(GetTickCount64())) {
    for (const MSG& m : state.held) {
      if (PostMessageW(m.hwnd, m.message, m.wParam, m.lParam)) state.passing.push_back(m);
    }
    state.held.clear();
  }
  armTimer();
}

void CALLBACK heldKeyDue(HWND, UINT, UINT_PTR, DWORD) noexcept {
  if (state.keys) settle();
}

LRESULT CALLBACK filterKeys(int code, WPARAM wParam, LPARAM lParam) noexcept {
  auto* m = reinterpret_cast<MSG*>(lParam);
  const bool keyMessage =
      m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN || m->message == WM_KEYUP || m->message == WM_SYSKEYUP;
  if (code != MSGF_DIALOGBOX || !keyMessage) return CallNextHookEx(nullptr, code, wParam, lParam);
  if (!state.passing.empty() && sameMessage(state.passing.front(), *m)) {
    state.passing.pop_front();
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  settle();  // a held key that is due passes before this one is judged
  if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) {
    state.held.clear();
    if (state.keys->keyDown(GetTickCount64())) state.held.push_back(*m);
    armTimer();
  } else if (!state.held.empty()) {
    state.held.push_back(*m);  // the held key's release goes with it
  }
  return 1;
}

}  // namespace

QuestionKeyFilter::QuestionKeyFilter() {
  state.keys.emplace(GetTickCount64());
  state.hook = SetWindowsHookExW(WH_MSGFILTER, filterKeys, nullptr, GetCurrentThreadId());
}

QuestionKeyFilter::~QuestionKeyFilter() {
  if (state.hook) (void)UnhookWindowsHookEx(state.hook);
  stopTimer();
  state = State{};
}

}  // namespace zolva
