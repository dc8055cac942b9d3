// The start-up yardstick: the least a WebView2 host can do before its first
// navigation. It creates a window, loads WebView2Loader.dll, creates the
// environment and the controller, and navigates; nothing else. Started with
// "--exit" it only exits, the yardstick for the help path.
#include <windows.h>

#include <cwchar>

#include "win/com_handler.hpp"
#include "win/webview2.hpp"

namespace {

// Set before the environment is requested, since environmentDone reads it to give the controller
// its parent window.
HWND gWindow = nullptr;

HRESULT controllerDone(void*, HRESULT, ICoreWebView2Controller* controller) noexcept {
  ICoreWebView2* webview = nullptr;
  controller->get_CoreWebView2(&webview);
  webview->Navigate(L"https://shop.zolva.example");
  return S_OK;
}
// Static storage keeps this handler alive after environmentDone has returned, because the
// controller is completed later, from the message loop.
ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
    gControllerDone(zolva::webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, nullptr,
                    &controllerDone);

HRESULT environmentDone(void*, HRESULT, ICoreWebView2Environment* environment) noexcept {
  return environment->CreateCoreWebView2Controller(gWindow, &gControllerDone);
}
ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
    gEnvironmentDone(zolva::webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, nullptr,
                     &environmentDone);

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    // Makes GetMessageW return 0, which ends the loop in wWinMain.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // Matches the text anywhere in the command line, and returns before COM, the window or the
  // loader cost any time.
  if (wcsstr(commandLine, L"--exit")) return 0;
  // WebView2 needs a single-threaded apartment whose thread pumps messages, so this comes before
  // the environment call and the loop below.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"reference";
  RegisterClassExW(&wc);
  gWindow = CreateWindowExW(0, L"reference", L"reference", WS_OVERLAPPEDWINDOW, 0, 0, 1280, 820, nullptr, nullptr,
                            instance, nullptr);
  ShowWindow(gWindow, SW_SHOW);
  const HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  const auto create = reinterpret_cast<zolva::webview2::CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  // S_OK means only that the request was taken; the environment itself comes through
  // gEnvironmentDone. A null export ends the program with status 1.
  if (!create || create(nullptr, L"reference-data", nullptr, &gEnvironmentDone) != S_OK) return 1;
  MSG message;
  // Testing for more than 0 stops the loop on WM_QUIT (0) and on an error (-1).
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
