#include "question_key_filter.hpp"

#include <optional>
#include <vector>

#include "../core/diagnostics.hpp"
#include "../core/question_keys.hpp"
#include "standard_error.hpp"

namespace zolva {

namespace {

// The dialog loop of a message box hands every message to the thread's
// WH_MSGFILTER hook (MSGF_DIALOGBOX) before its dialog step sees it; a
// message the hook takes goes no further, so a key the hook keeps neither
// presses the default button (Enter) nor becomes a character (a mnemonic).
// A lone key is kept for a moment, then handed to the box's dialog step
// directly, with its key-up if that came meanwhile; a key-up still to come
// goes through when it comes. Nothing is posted again, so nothing the filter
// expects can fail to come back.
struct State {
  HHOOK keysHook = nullptr;
  HHOOK boxHook = nullptr;
  UINT_PTR timer = 0;
  HWND box = nullptr;
  std::optional<QuestionKeys> keys;
  std::vector<MSG> held;  // the held key's messages, down first
  WPARAM passedKey = 0;   // a key that passed while still down: its key-up goes through
  bool replaying = false;
};
State state;

bool isKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool isKeyUp(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

// When the message entered the queue, on the rule's clock.
uint64_t typedAt(const MSG& m) { return messageTimeOnClock(m.time, GetTickCount(), GetTickCount64()); }

// A key message waits in the queue: the hook judges a key-down by its own
// time (or takes the held key's release) before the held key may pass.
// Asked without peeking, which would run other threads' sent messages here.
bool keyWaiting() { return HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY; }

void CALLBACK heldKeyDue(HWND, UINT, UINT_PTR, DWORD) noexcept;

void stopTimer() {
  if (state.timer) (void)KillTimer(nullptr, state.timer);
  state.timer = 0;
}

// The timer comes back for a held key once it may pass.
void armTimer(uint64_t nowMs) {
  stopTimer();
  if (const auto wait = state.keys->msUntilHeldKeyPasses(nowMs)) {
    state.timer = SetTimer(nullptr, 0, static_cast<UINT>(*wait) + 1, heldKeyDue);
  }
}

// The held key answers: its messages go to the box's dialog step as the box's
// own loop would hand them over.
void pass() {
  std::vector<MSG> messages;
  messages.swap(state.held);
  state.passedKey = messages.size() == 1 ? messages.front().wParam : 0;
  for (MSG& m : messages) {
    const HWND root = GetAncestor(m.hwnd, GA_ROOT);
    state.replaying = true;
    if (!root || !IsDialogMessageW(root, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    state.replaying = false;
  }
}

void CALLBACK heldKeyDue(HWND, UINT, UINT_PTR, DWORD) noexcept {
  if (!state.keys) return;
  const uint64_t now = GetTickCount64();
  // A key already typed decides, by its own time, when it is judged.
  if (!keyWaiting() && state.keys->heldKeyPasses(now)) pass();
  armTimer(now);
}

LRESULT CALLBACK filterKeys(int code, WPARAM wParam, LPARAM lParam) noexcept {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (code != MSGF_DIALOGBOX || state.replaying) return CallNextHookEx(nullptr, code, wParam, lParam);
  if (isKeyUp(m->message)) {
    if (state.passedKey && m->wParam == state.passedKey) {
      state.passedKey = 0;
      return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    if (!state.held.empty() && state.held.front().wParam == m->wParam) state.held.push_back(*m);
    return 1;
  }
  if (!isKeyDown(m->message)) return CallNextHookEx(nullptr, code, wParam, lParam);
  const uint64_t typed = typedAt(*m);
  // The keyboard repeats a key held down (its key-down again, with the
  // previous state's bit set): the key that answers stays the one that
  // answers, and its release decides; any other repeat stays dropped.
  if (m->lParam & (LPARAM{1} << 30)) {
    const bool answering =
        m->wParam == state.passedKey || (!state.held.empty() && state.held.front().wParam == m->wParam);
    state.keys->repeated(typed, answering);
    if (!answering) state.held.clear();
    armTimer(GetTickCount64());
    return 1;
  }
  // A held key that stood alone until this one was typed answers first.
  if (state.keys->heldKeyPasses(typed)) pass();
  state.held.clear();
  state.passedKey = 0;
  // A key an input method takes is typing all the same, but its composition
  // must not be replayed out of order: it is only counted.
  if (state.keys->keyDown(typed)) {
    if (m->wParam == VK_PROCESSKEY) {
      state.keys->dropHeld();
    } else {
      state.held.push_back(*m);
    }
  }
  armTimer(GetTickCount64());
  return 1;
}

// The box is shown and becomes the active window: the first second starts.
LRESULT CALLBACK watchBox(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HCBT_ACTIVATE || code == HCBT_CREATEWND) {
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t name[8] = L"";
    if (GetClassNameW(window, name, 8) && lstrcmpW(name, L"#32770") == 0) {
      if (!state.box) state.box = window;
      if (code == HCBT_ACTIVATE && window == state.box) state.keys->opened(GetTickCount64());
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

QuestionKeyFilter::QuestionKeyFilter() {
  state.keys.emplace();
  // The box is watched on its own, so that it can be withdrawn whatever
  // happens to the keys' hook.
  state.boxHook = SetWindowsHookExW(WH_CBT, watchBox, nullptr, GetCurrentThreadId());
  DWORD error = state.boxHook ? 0 : GetLastError();
  state.keysHook = SetWindowsHookExW(WH_MSGFILTER, filterKeys, nullptr, GetCurrentThreadId());
  if (!state.keysHook) error = GetLastError();
  // Without the box's hook, its first second counts from now.
  if (!state.boxHook) state.keys->opened(GetTickCount64());
  // The question is asked all the same; without the keys' hook they answer
  // as in any box.
  if (error) diagnostic("Can't filter the keys of the question: error " + hex08(error));
}

QuestionKeyFilter::~QuestionKeyFilter() {
  if (state.keysHook) (void)UnhookWindowsHookEx(state.keysHook);
  if (state.boxHook) (void)UnhookWindowsHookEx(state.boxHook);
  stopTimer();
  state = State{};
}

HWND QuestionKeyFilter::box() { return state.box; }

}  // namespace zolva
