#include "app_window.hpp"

#include <windows.h>

#include <utility>
#include <vector>

#include "../core/diagnostics.hpp"
#include "../core/product.hpp"
#include "../core/startup.hpp"
#include "com_handler.hpp"
#include "page_bridge.hpp"
#include "standard_error.hpp"
#include "webview2.hpp"
#include "webview2_loader.hpp"
#include "wide.hpp"

namespace zolva {

class AppWindow {
 public:
  explicit AppWindow(const AppWindowOptions& options)
      : focusOnActivate(options.focusOnActivate),
        userDataFolder(options.userDataFolder),
        environmentHandler(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                           &environmentCompleted),
        controllerHandler(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                          &controllerCompleted) {}

  HWND hwnd = nullptr;
  bool focusOnActivate;
  std::string userDataFolder;
  // The runtime's objects are held until the process ends and never released.
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  bool ready = false;
  bool focusPending = false;
  PageBridge bridge;

  ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
      environmentHandler;
  ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controllerHandler;

  bool createWebView();
  void fitWebView();
  void focusWebView();

 private:
  static HRESULT environmentCompleted(void* self, HRESULT result, ICoreWebView2Environment* environment) noexcept;
  static HRESULT controllerCompleted(void* self, HRESULT result, ICoreWebView2Controller* controller) noexcept;
};

namespace {

constexpr wchar_t kClassName[] = L"webview";

// Window handle to window state; filled before the window is shown, then only read.
std::vector<std::pair<HWND, AppWindow*>>& windowTable() {
  static std::vector<std::pair<HWND, AppWindow*>> table;
  return table;
}

AppWindow* findWindow(HWND hwnd) {
  for (const auto& [h, w] : windowTable()) {
    if (h == hwnd) return w;
  }
  return nullptr;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  AppWindow* w = findWindow(hwnd);
  if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (w->controller) (void)w->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SIZE:
      w->fitWebView();
      return 0;
    case WM_ACTIVATE:
      if (wParam != 0 && w->focusOnActivate) w->focusWebView();
      return 0;
    case WM_CLOSE:
      (void)DestroyWindow(hwnd);
      return 0;
    case WM_GETMINMAXINFO:
      return 0;
    case WM_NCLBUTTONDOWN:
      (void)SetFocus(hwnd);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Ends the process with "<what> <code>" unless the call succeeded; a success
// that handed over no object counts as E_POINTER.
void require(HRESULT result, const char* what) {
  if (FAILED(result)) fatal(std::string(what) + " " + hex08(static_cast<uint32_t>(result)));
}
void require(HRESULT result, const char* what, const void* object) {
  require(SUCCEEDED(result) && !object ? E_POINTER : result, what);
}

}  // namespace

void AppWindow::fitWebView() {
  if (!controller) return;
  RECT bounds;
  (void)GetClientRect(hwnd, &bounds);
  (void)controller->put_Bounds(bounds);
}

void AppWindow::focusWebView() {
  if (controller) {
    (void)controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    focusPending = true;
  }
}

HRESULT AppWindow::environmentCompleted(void* context, HRESULT result, ICoreWebView2Environment* created) noexcept {
  auto* self = static_cast<AppWindow*>(context);
  require(result, "Creating environment failed with", created);
  created->AddRef();
  self->environment = created;
  // A refused request would leave the creation wait without an end: treat it
  // like a failed completion.
  require(created->CreateCoreWebView2Controller(self->hwnd, &self->controllerHandler),
          "Creating controller failed with");
  return S_OK;
}

HRESULT AppWindow::controllerCompleted(void* context, HRESULT result, ICoreWebView2Controller* created) noexcept {
  auto* self = static_cast<AppWindow*>(context);
  require(result, "Creating controller failed with", created);
  created->AddRef();
  self->controller = created;
  ICoreWebView2* webview = nullptr;
  const HRESULT got = created->get_CoreWebView2(&webview);
  require(got, "Creating controller failed with", webview);
  self->webview = webview;
  self->bridge.attach(webview);
  self->ready = true;
  if (self->focusPending) (void)created->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

bool AppWindow::createWebView() {
  const LoaderResult loader = findLoaderEntryPoint();
  if (!loader.createEnvironment) {
    diagnostic("Error calling Webview2Loader: " + loader.error);
    return false;
  }
  const HRESULT result =
      loader.createEnvironment(nullptr, toWide(userDataFolder).c_str(), nullptr, &environmentHandler);
  if (result != S_OK) {
    diagnostic("Result: " + hex08(static_cast<uint32_t>(result)));
    return false;
  }
  // The runtime calls both completion handlers from within this wait.
  MSG message;
  while (!ready) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      // The window was closed before the web view was ready: nothing is left
      // to show, and the missing web view must not be touched.
      ExitProcess(0);
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  bridge.registerScript();
  return true;
}

AppWindow* createAppWindow(const AppWindowOptions& options) {
  auto* w = new AppWindow(options);  // lives until the process ends
  w->bridge.prepare();

  HMODULE module = nullptr;
  (void)GetModuleHandleExW(0, nullptr, &module);
  const auto icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(options.iconResourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = module;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.lpszClassName = kClassName;
  (void)RegisterClassExW(&wc);

  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (options.centerOnScreen) {
    x = centeredCoordinate(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(options.width));
    y = centeredCoordinate(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(options.height));
  }
  w->hwnd = CreateWindowExW(0, kClassName, toWide(options.title).c_str(), WS_OVERLAPPEDWINDOW, x, y,
                            static_cast<int>(options.width), static_cast<int>(options.height), nullptr, nullptr, module,
                            nullptr);
  windowTable().emplace_back(w->hwnd, w);
  (void)ShowWindow(w->hwnd, SW_SHOW);
  (void)UpdateWindow(w->hwnd);
  (void)SetFocus(w->hwnd);

  if (!w->createWebView()) return nullptr;
  w->fitWebView();

  ICoreWebView2Settings* settings = nullptr;
  const HRESULT got = w->webview->get_Settings(&settings);
  require(got, "ICoreWebView2::get_Settings failed with", settings);
  require(settings->put_AreDefaultContextMenusEnabled(options.developerMode),
          "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with");
  require(settings->put_AreDevToolsEnabled(options.developerMode),
          "ICoreWebView2Settings::put_AreDevToolsEnabled failed with");
  return w;
}

void setClientSize(AppWindow* w, int width, int height) {
  const LONG_PTR style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  (void)SetWindowLongPtrW(w->hwnd, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
  RECT r = {0, 0, width, height};
  (void)AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  (void)SetWindowPos(w->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  w->fitWebView();
}

void navigate(AppWindow* w, std::string_view address) {
  w->bridge.trustAddress(address);
  (void)w->webview->Navigate(toWide(address).c_str());
}

void runMessageLoop(AppWindow* w) {
  MSG message;
  for (;;) {
    (void)GetMessageW(&message, nullptr, 0, 0);
    if (message.message == WM_APP) w->bridge.runQueuedAnswers();
    if (message.message == WM_QUIT) return;
    if (IsDialogMessageW(GetAncestor(message.hwnd, GA_ROOT), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void requestClose(AppWindow* w) { (void)PostMessageW(w->hwnd, WM_CLOSE, 0, 0); }

int messageBox(std::string_view text, unsigned flags) {
  return MessageBoxW(nullptr, toWide(text).c_str(), toWide(kShopTitle).c_str(), flags);
}

void openBrowser(std::string_view address) {
  // shell32 is large and needed only here, so it is loaded on first use
  // rather than at every start.
  using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto shellExecute =
      shell ? reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")))
            : nullptr;
  if (shellExecute) (void)shellExecute(nullptr, L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zolva
