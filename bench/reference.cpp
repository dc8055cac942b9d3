// The start-up yardstick: the least a WebView2 host can do before its first
// navigation. It creates a window, loads WebView2Loader.dll, creates the
// environment and the controller, and navigates; nothing else. Started with
// "--exit" it only exits, the yardstick for the help path.
#include <windows.h>

#include <cwchar>

#include "win/webview2.hpp"

namespace {

HWND gWindow = nullptr;
bool gReady = false;

struct ControllerDone final : ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Controller* controller) override {
    ICoreWebView2* webview = nullptr;
    controller->get_CoreWebView2(&webview);
    webview->Navigate(L"https://shop.zolva.example");
    gReady = true;
    return S_OK;
  }
} gControllerDone;

struct EnvironmentDone final : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment* environment) override {
    return environment->CreateCoreWebView2Controller(gWindow, &gControllerDone);
  }
} gEnvironmentDone;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  if (wcsstr(commandLine, L"--exit")) return 0;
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
  if (!create || create(nullptr, L"reference-data", nullptr, &gEnvironmentDone) != S_OK) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
