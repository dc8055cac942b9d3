// Real mouse and keyboard input for the stand-in runtime's page scripts:
// SendInput at points of a window's frame found with WM_NCHITTEST, as a
// person's hand would give them. Wine draws the frame itself when no window
// manager runs, so the points are those of its own frame.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stub_runtime.hpp"

namespace stub {

namespace {

// SendInput's absolute coordinates run from 0 to 65535 across the primary screen.
INPUT mouseAt(POINT p, DWORD flags) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  return in;
}

int hitTest(HWND window, POINT p) {
  return static_cast<int>(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
}

// The middle of the caption, or of a caption button: scanned down from the
// window's top along its middle, then along that row from the right.
bool findPoint(HWND window, int wanted, POINT& out) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int x = (r.left + r.right) / 2;
  int top = -1;
  int bottom = -1;
  for (int y = r.top; y < r.top + 80 && y < r.bottom; ++y) {
    if (hitTest(window, {x, y}) == HTCAPTION) {
      if (top < 0) top = y;
      bottom = y;
    } else if (top >= 0) {
      break;
    }
  }
  if (top < 0) return false;
  const int row = (top + bottom) / 2;
  if (wanted == HTCAPTION) {
    out = {x, row};
    return true;
  }
  int right = -1;
  for (int px = r.right - 1; px > r.left; --px) {
    if (hitTest(window, {px, row}) == wanted) {
      if (right < 0) right = px;
    } else if (right >= 0) {
      out = {(px + 1 + right) / 2, row};
      return true;
    }
  }
  return false;
}

POINT pressedAt = {};

void send(std::initializer_list<INPUT> inputs) {
  for (INPUT in : inputs) SendInput(1, &in, sizeof in);
}

}  // namespace

bool pressFrame(HWND window, int wanted) {
  if (!findPoint(window, wanted, pressedAt)) return false;
  send({mouseAt(pressedAt, 0), mouseAt(pressedAt, MOUSEEVENTF_LEFTDOWN)});
  return true;
}

void moveBy(int dx, int dy) { send({mouseAt({pressedAt.x + dx, pressedAt.y + dy}, 0)}); }

void release() {
  POINT p;
  GetCursorPos(&p);
  send({mouseAt(p, MOUSEEVENTF_LEFTUP)});
}

bool rightClickFrame(HWND window, int wanted) {
  if (!findPoint(window, wanted, pressedAt)) return false;
  send({mouseAt(pressedAt, 0), mouseAt(pressedAt, MOUSEEVENTF_RIGHTDOWN), mouseAt(pressedAt, MOUSEEVENTF_RIGHTUP)});
  return true;
}

bool clickFrame(HWND window, int wanted) {
  if (!pressFrame(window, wanted)) return false;
  release();
  return true;
}

bool clickClient(HWND window) {
  RECT r;
  if (!window || !GetWindowRect(window, &r) || r.right <= r.left) return false;
  const POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  send({mouseAt(p, 0), mouseAt(p, MOUSEEVENTF_LEFTDOWN), mouseAt(p, MOUSEEVENTF_LEFTUP)});
  return true;
}

namespace {

// Digits and letters as a barcode scanner types them ({enter} is Enter,
// {escape} Escape).
std::vector<WORD> virtualKeys(const std::string& text) {
  std::vector<WORD> keys;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 7, "{enter}") == 0) {
      keys.push_back(VK_RETURN);
      i += 6;
    } else if (text.compare(i, 8, "{escape}") == 0) {
      keys.push_back(VK_ESCAPE);
      i += 7;
    } else {
      const char c = text[i];
      keys.push_back(static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
  }
  return keys;
}

// A key down and up each, `spacingMs` apart.
void sendKeys(const std::vector<WORD>& keys, int spacingMs) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i && spacingMs) Sleep(spacingMs);
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = keys[i];
    SendInput(1, &in, sizeof in);
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
  }
}

struct KeyRun {
  std::vector<WORD> keys;
  int spacingMs;
};

// Input sent from the window's own thread reaches its queue all at once;
// from another thread it comes spaced as it was sent.
DWORD WINAPI typeSpaced(void* param) {
  const auto* run = static_cast<KeyRun*>(param);
  sendKeys(run->keys, run->spacingMs);
  log("Page.keys sent");
  delete run;
  return 0;
}

// A scan whose first key the window's thread takes, and which then holds
// that thread up (a loaded till PC, a hung renderer burning a core) while
// the scan's other keys arrive.
struct StalledRun {
  std::vector<WORD> keys;
  int spacingMs;
  int stallMs;
  HANDLE uiThread;
};

DWORD WINAPI typeStalling(void* param) {
  const auto* run = static_cast<StalledRun*>(param);
  sendKeys({run->keys.front()}, 0);
  Sleep(60);  // the thread takes the first key
  SuspendThread(run->uiThread);
  const ULONGLONG stalled = GetTickCount64();
  Sleep(run->spacingMs);
  sendKeys({run->keys.begin() + 1, run->keys.end()}, run->spacingMs);
  const ULONGLONG spent = GetTickCount64() - stalled;
  if (spent < static_cast<ULONGLONG>(run->stallMs)) Sleep(static_cast<DWORD>(run->stallMs - spent));
  ResumeThread(run->uiThread);
  CloseHandle(run->uiThread);
  log("Page.keys sent");
  delete run;
  return 0;
}

// A key held down for a while, as a slow or deliberate press; with a
// repeat, as a keyboard repeats a key held down.
struct HeldKey {
  WORD key;
  int heldMs;
  int repeatAfterMs;
  int repeatEveryMs;
};

DWORD WINAPI holdKey(void* param) {
  const auto* held = static_cast<HeldKey*>(param);
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = held->key;
  SendInput(1, &in, sizeof in);
  const ULONGLONG down = GetTickCount64();
  const auto elapsed = [down] { return static_cast<int>(GetTickCount64() - down); };
  if (held->repeatAfterMs > 0 && held->repeatEveryMs > 0 && held->repeatAfterMs < held->heldMs) {
    Sleep(held->repeatAfterMs);
    int repeats = 0;
    for (; elapsed() < held->heldMs; ++repeats) {
      SendInput(1, &in, sizeof in);  // the key is down already: a repeat
      Sleep(std::min(held->repeatEveryMs, std::max(1, held->heldMs - elapsed())));
    }
    log("Page.key repeated " + std::to_string(repeats));
  } else {
    Sleep(held->heldMs);
  }
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
  logTiming("key-released");
  log("Page.key released");
  delete held;
  return 0;
}

struct SessionEnd {
  HWND window;
  WPARAM wParam;
  LPARAM lParam;
  HANDLE sending;
};

DWORD WINAPI sendEndSession(void* param) {
  const auto* end = static_cast<SessionEnd*>(param);
  SetEvent(end->sending);
  SendMessageW(end->window, WM_ENDSESSION, end->wParam, end->lParam);
  log("Page.endsession returned");
  delete end;
  return 0;
}

}  // namespace

void typeKeys(const std::string& text) { sendKeys(virtualKeys(text), 0); }

void sendKeysFromAnotherThread(const std::string& text, int spacingMs) {
  const HANDLE thread = CreateThread(nullptr, 0, typeSpaced, new KeyRun{virtualKeys(text), spacingMs}, 0, nullptr);
  if (thread) CloseHandle(thread);
}

void sendKeysStallingThisThread(const std::string& text, int spacingMs, int stallMs) {
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE, DUPLICATE_SAME_ACCESS);
  const std::vector<WORD> keys = virtualKeys(text);
  if (keys.empty()) return;
  const HANDLE thread =
      CreateThread(nullptr, 0, typeStalling, new StalledRun{keys, spacingMs, stallMs, self}, 0, nullptr);
  if (thread) CloseHandle(thread);
}

void holdKeyFromAnotherThread(const std::string& key, int heldMs, int repeatAfterMs, int repeatEveryMs) {
  const WORD vk = key == "space" ? VK_SPACE : key == "enter" ? VK_RETURN : virtualKeys(key).front();
  const HANDLE thread =
      CreateThread(nullptr, 0, holdKey, new HeldKey{vk, heldMs, repeatAfterMs, repeatEveryMs}, 0, nullptr);
  if (thread) CloseHandle(thread);
}

void endSession(HWND window, WPARAM wParam, LPARAM lParam) {
  log("Page.queryendsession answer=" + std::to_string(SendMessageW(window, WM_QUERYENDSESSION, 0, lParam)));
  // WM_ENDSESSION is on its way before this thread goes on, so it comes
  // before anything this thread posts afterwards.
  const HANDLE sending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE thread =
      CreateThread(nullptr, 0, sendEndSession, new SessionEnd{window, wParam, lParam, sending}, 0, nullptr);
  if (thread) CloseHandle(thread);
  WaitForSingleObject(sending, 1000);
  CloseHandle(sending);
  // Until the message is really waiting for this thread: a busy machine can
  // hold the other thread between its signal and its send.
  for (int waited = 0; waited < 2000 && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++waited) {
    Sleep(1);
  }
}

void launchOtherProgram() {
  wchar_t command[MAX_PATH];
  wsprintfW(command, L"\"C:\\t\\bin\\other_program.exe\" %lu", GetCurrentProcessId());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    log("Page.otherprogram failed");
    return;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

std::string foregroundName() {
  const HWND w = GetForegroundWindow();
  if (!w) return "none";
  if (w == hostWindow()) return "host";
  wchar_t cls[64] = L"";
  GetClassNameW(w, cls, 64);
  std::string name;
  for (const wchar_t* c = cls; *c; ++c) name += static_cast<char>(*c);
  return name;
}

HWND otherWindow() {
  static HWND other = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZolvaStubOther";
    RegisterClassW(&wc);
    // Top left, clear of the host window's caption.
    const HWND w = CreateWindowExW(0, L"ZolvaStubOther", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 280, 110,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    return w;
  }();
  return other;
}

}  // namespace stub
