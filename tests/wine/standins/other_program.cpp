// Test stand-in for another program on the same desktop: it opens a window
// clear of Zolva's, takes the foreground as a person's click on it would, logs
// the characters typed into it to ZOLVA_STUB_LOG ("Other.char X"), and ends
// with the process whose id it was given.
#include <windows.h>

#include <string>

#include "text_file.hpp"

namespace {

std::string logPath;

LRESULT CALLBACK otherProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) standin::appendFile(logPath, "Other.char " + std::string(1, static_cast<char>(wp)) + "\n");
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int) {
  logPath = standin::env(L"ZOLVA_STUB_LOG");
  const HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, wcstoul(args, nullptr, 10));
  WNDCLASSW wc = {};
  wc.lpfnWndProc = otherProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"ZolvaOtherProgram";
  RegisterClassW(&wc);
  // Right of Zolva's window on the rig's 1920 x 1080 screen.
  const HWND w = CreateWindowExW(0, wc.lpszClassName, L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1620, 0, 290,
                                 120, nullptr, nullptr, instance, nullptr);
  SetForegroundWindow(w);
  standin::appendFile(logPath, std::string("Other.foreground ") + (GetForegroundWindow() == w ? "yes" : "no") + "\n");
  MSG m;
  while (MsgWaitForMultipleObjects(owner ? 1 : 0, &owner, FALSE, 30'000, QS_ALLINPUT) ==
         WAIT_OBJECT_0 + (owner ? 1 : 0)) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return 0;
}
