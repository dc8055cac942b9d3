#include "app_window.hpp"

#include <windows.h>

#include <utility>
#include <vector>

#include "../core/diagnostics.hpp"
#include "../core/product.hpp"
#include "../core/restart_budget.hpp"
#include "../core/startup.hpp"
#include "../core/window_geometry.hpp"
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
        developerMode(options.developerMode),
        userDataFolder(options.userDataFolder),
        environmentHandler(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                           &environmentCompleted),
        controllerHandler(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                          &controllerCompleted),
        processFailedHandler(webview2::IID_ICoreWebView2ProcessFailedEventHandler, this, &processFailed) {}

  HWND hwnd = nullptr;
  bool focusOnActivate;
  bool developerMode;
  std::string userDataFolder;
  std::string startAddress;  // the last address navigated to, for a recreated web view
  // The runtime's objects are held as long as the web view lives, which is
  // until the process ends unless its browser process exits.
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  bool ready = false;
  bool focusPending = false;
  bool destroyed = false;
  PageBridge bridge;
  RestartBudget browserRestarts{3, 60'000};

  ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
      environmentHandler;
  ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controllerHandler;
  ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>
      processFailedHandler;

  bool buildWebView();
  void recreateWebView();
  void fitWebView();
  void focusWebView();

 private:
  bool createWebView();
  void writeSettings();
  static HRESULT environmentCompleted(void* self, HRESULT result, ICoreWebView2Environment* environment) noexcept;
  static HRESULT controllerCompleted(void* self, HRESULT result, ICoreWebView2Controller* controller) noexcept;
  static HRESULT processFailed(void* self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;
};

namespace {

constexpr wchar_t kClassName[] = L"webview";
// Posted to the window when the browser process has exited: the web view is
// rebuilt from the message loop, outside the runtime's event callback.
constexpr UINT kRecreateWebView = WM_APP + 1;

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

// A modal loop on this thread (a message box owned by the window, the system
// menu, moving or sizing by the frame) takes the queue notification and drops
// it, as it names no window. While such a loop runs, this hook runs the
// answers when the loop takes the notification. It is set when the window
// hears that a loop begins and removed as soon as the message loop has
// control again, so the ordinary loop pays nothing for it.
HHOOK modalHook = nullptr;
AppWindow* modalHookWindow = nullptr;

LRESULT CALLBACK answersInModalLoops(int code, WPARAM removal, LPARAM lParam) noexcept {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && removal == PM_REMOVE && message->message == WM_APP && !message->hwnd) {
    modalHookWindow->bridge.runQueuedAnswers();
  }
  return CallNextHookEx(nullptr, code, removal, lParam);
}

void watchModalLoop(AppWindow* w) {
  if (modalHook) return;
  modalHookWindow = w;
  modalHook = SetWindowsHookExW(WH_GETMESSAGE, answersInModalLoops, nullptr, GetCurrentThreadId());
}

void endModalWatch() {
  if (modalHook) (void)UnhookWindowsHookEx(modalHook);
  modalHook = nullptr;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  AppWindow* w = findWindow(hwnd);
  if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      w->destroyed = true;
      PostQuitMessage(0);
      return 0;
    case kRecreateWebView:
      w->recreateWebView();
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
    case WM_ENABLE:  // an owned message box or dialog disables the window while it runs
      if (wParam) return DefWindowProcW(hwnd, message, wParam, lParam);
      [[fallthrough]];
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
    case WM_ENTERIDLE:
      watchModalLoop(w);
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

// The primary monitor's work area: the screen less the taskbar.
Rect workArea() {
  RECT r;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
    r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

void showMissingRuntimeNotice() {
  if (messageBox(kMissingRuntimeNotice, kMissingRuntimeNoticeFlags) == IDOK) openBrowser(kRuntimeDownloadAddress);
}

void AppWindow::fitWebView() {
  RECT bounds = {};
  if (!controller || !GetClientRect(hwnd, &bounds)) return;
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
  if (self->destroyed) return S_OK;  // closed meanwhile: the creation wait ends the process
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
  if (self->destroyed) return S_OK;
  require(result, "Creating controller failed with", created);
  created->AddRef();
  self->controller = created;
  ICoreWebView2* webview = nullptr;
  const HRESULT got = created->get_CoreWebView2(&webview);
  require(got, "Creating controller failed with", webview);
  self->webview = webview;
  self->bridge.attach(webview);
  EventRegistrationToken token;
  (void)webview->add_ProcessFailed(&self->processFailedHandler, &token);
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
  // The runtime calls both completion handlers from within this wait. A
  // window closed meanwhile ends the process: nothing is left to show, and
  // neither the window nor a half-made web view may be touched again.
  MSG message;
  while (!ready) {
    if (destroyed || GetMessageW(&message, nullptr, 0, 0) <= 0) ExitProcess(0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  bridge.registerScript();
  return true;
}

void AppWindow::writeSettings() {
  ICoreWebView2Settings* settings = nullptr;
  const HRESULT got = webview->get_Settings(&settings);
  require(got, "ICoreWebView2::get_Settings failed with", settings);
  require(settings->put_AreDefaultContextMenusEnabled(developerMode),
          "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with");
  require(settings->put_AreDevToolsEnabled(developerMode), "ICoreWebView2Settings::put_AreDevToolsEnabled failed with");
}

// The whole creation: environment, controller, handlers, bridge script, the
// web view fitted to the client area, settings. False when the loader can't
// be had or refuses (the missing-runtime case); the runtime's later failures
// end the process.
bool AppWindow::buildWebView() {
  if (!createWebView()) return false;
  fitWebView();
  writeSettings();
  return true;
}

HRESULT AppWindow::processFailed(void* context, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  auto* self = static_cast<AppWindow*>(context);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (!args || FAILED(args->get_ProcessFailedKind(&kind))) {
    diagnostic("Web view process failed: kind unknown");
    return S_OK;
  }
  diagnostic("Web view process failed: kind " + std::to_string(static_cast<int>(kind)));
  // While a dead web view is being replaced, its late reports change nothing.
  if (!self->ready) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      if (!self->browserRestarts.allow(GetTickCount64())) fatal("Browser process keeps failing");
      // The web view is gone: its answers are dropped now, before the loop
      // could run them, and it is rebuilt once this callback has returned.
      self->bridge.detach();
      self->ready = false;
      (void)PostMessageW(self->hwnd, kRecreateWebView, 0, 0);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      (void)self->webview->Reload();
      break;
    default:  // the runtime recovers the others itself, or the user reloads
      break;
  }
  return S_OK;
}

void AppWindow::recreateWebView() {
  if (ready || !webview) return;
  // The dead web view's objects are closed and let go; the new ones take
  // their place.
  (void)controller->Close();
  webview->Release();
  controller->Release();
  environment->Release();
  webview = nullptr;
  controller = nullptr;
  environment = nullptr;
  focusPending = GetActiveWindow() == hwnd;
  if (!buildWebView()) {
    showMissingRuntimeNotice();
    ExitProcess(0);
  }
  navigate(this, startAddress);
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

  const int width = static_cast<int>(options.width);
  const int height = static_cast<int>(options.height);
  Rect place = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + width, CW_USEDEFAULT + height};
  if (options.centerOnScreen) {
    const int x = centeredCoordinate(GetSystemMetrics(SM_CXSCREEN), width);
    const int y = centeredCoordinate(GetSystemMetrics(SM_CYSCREEN), height);
    place = fitInside({x, y, x + width, y + height}, workArea());
  }
  w->hwnd = CreateWindowExW(0, kClassName, toWide(options.title).c_str(), WS_OVERLAPPEDWINDOW, place.left, place.top,
                            place.width(), place.height(), nullptr, nullptr, module, nullptr);
  windowTable().emplace_back(w->hwnd, w);
  (void)ShowWindow(w->hwnd, SW_SHOW);
  (void)UpdateWindow(w->hwnd);
  (void)SetFocus(w->hwnd);

  return w->buildWebView() ? w : nullptr;
}

void setClientSize(AppWindow* w, int width, int height) {
  const LONG_PTR style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  (void)SetWindowLongPtrW(w->hwnd, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
  RECT r = {0, 0, width, height};
  (void)AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // The top-left corner stays, unless that leaves part of the window off the
  // work area (a small screen): then it is shrunk to fit and centred there.
  RECT now = {};
  (void)GetWindowRect(w->hwnd, &now);
  const Rect wanted = {now.left, now.top, now.left + (r.right - r.left), now.top + (r.bottom - r.top)};
  const Rect place = fitInside(wanted, workArea());
  const UINT keep = place.left == wanted.left && place.top == wanted.top ? SWP_NOMOVE : 0;
  (void)SetWindowPos(w->hwnd, nullptr, place.left, place.top, place.width(), place.height(),
                     keep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  w->fitWebView();
}

void navigate(AppWindow* w, std::string_view address) {
  w->startAddress = address;
  w->bridge.trustAddress(address);
  (void)w->webview->Navigate(toWide(address).c_str());
}

void runMessageLoop(AppWindow* w) {
  MSG message;
  for (;;) {
    endModalWatch();  // back in this loop: any modal loop has ended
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
