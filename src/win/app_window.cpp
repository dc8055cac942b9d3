#include "app_window.hpp"

#include <windows.h>

#include <utility>
#include <vector>

#include "../core/startup.hpp"
#include "../core/window_geometry.hpp"
#include "endings.hpp"
#include "foreign_loops.hpp"
#include "thread_messages.hpp"
#include "web_view_host.hpp"
#include "wide.hpp"

namespace zolva {

class AppWindow {
 public:
  explicit AppWindow(const AppWindowOptions& options)
      : focusOnActivate(options.focusOnActivate),
        host(options.userDataFolder, options.developerMode, options.title),
        loops(host.bridge()) {}

  HWND hwnd = nullptr;
  bool focusOnActivate;
  WebViewHost host;
  ForeignLoops loops;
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
      w->host.windowDestroyed();  // the process ends
      return 0;
    case kRebuildWebView:
    case kAskAboutPage:
    case kRetryCreation:
      // The program's own loop takes these itself: this is another loop.
      w->host.workArrived(message, false);
      return 0;
    case WM_TIMER:
      w->host.timerFired(wParam);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      w->host.parentMoved();
      return 0;
    case WM_SIZE:
      w->host.fit();
      return 0;
    case WM_ACTIVATE:
      // The low word says whether the window is activated; the high word only
      // whether it is minimised.
      if (LOWORD(wParam) == WA_INACTIVE) {
        w->host.deactivated();
      } else if (w->focusOnActivate) {
        w->host.focusWanted();
      }
      return 0;
    case WM_CLOSE:
      w->host.closeAsked();
      return 0;
    case WM_ENDSESSION:
      // Windows is shutting down, the user logs off, or an installer (through
      // Restart Manager) needs the program closed: it ends now, as after the
      // user's close. The process may be ended as soon as this returns.
      if (wParam) w->host.sessionEnded();
      return 0;
    case WM_GETMINMAXINFO:
      return 0;
    case WM_NCLBUTTONDOWN: {
      (void)SetFocus(hwnd);
      // Returns once the click, the drag, the resize or the caption button is
      // over. Keys typed from then on (often a barcode scanner's) belong to
      // the page, as after an activation.
      const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      if (w->focusOnActivate && GetActiveWindow() == hwnd && !IsIconic(hwnd)) w->host.focusWanted();
      return result;
    }
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
    case WM_ENTERIDLE:
      w->loops.watch();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_ENABLE:  // an owned message box or dialog disables the window while it runs
      if (!wParam) w->loops.watch();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// One message through the program's own loop, which runs from the making of
// the first web view on: false at a quit message.
bool runOwnLoopOnce(AppWindow* w) {
  MSG message;
  if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
  if (message.message == kQueuedAnswers && !message.hwnd) {
    w->host.bridge().runQueuedAnswers();
  } else if (message.hwnd == w->hwnd && isLifeWork(message.message)) {
    w->host.workArrived(message.message, true);
  } else if (!IsDialogMessageW(GetAncestor(message.hwnd, GA_ROOT), &message)) {
    // The dialog step stays for windows of the program that are dialogs;
    // none is today (a message box's keys go through its own loop).
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Back in this loop, every other loop has returned: what they held goes
  // out again, behind what they left in the queue.
  w->loops.ownLoop();
  w->host.ownLoop();
  return true;
}

Rect fromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT toRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The primary monitor's work area: the screen less the taskbar.
Rect workArea() {
  RECT r;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
    r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return fromRect(r);
}

}  // namespace

AppWindow* createAppWindow(const AppWindowOptions& options) {
  auto* w = new AppWindow(options);  // lives until the process ends
  w->host.prepare();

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

  // The first web view is made from the program's own loop: the runtime
  // completes each step from within it.
  w->host.create(w->hwnd);
  while (!w->host.live()) {
    if (!runOwnLoopOnce(w)) endProcess(0);
  }
  return w;
}

void setClientSize(AppWindow* w, int width, int height) {
  const LONG_PTR style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  (void)SetWindowLongPtrW(w->hwnd, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
  RECT r = {0, 0, width, height};
  (void)AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  const Rect area = workArea();
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if ((IsZoomed(w->hwnd) || IsIconic(w->hwnd)) && GetWindowPlacement(w->hwnd, &placement)) {
    // Started maximised or minimised (a shortcut set to run so): the size
    // goes on the restored placement, and the window keeps the state Windows
    // gave it; SW_SHOWNA neither changes the state nor activates.
    placement.rcNormalPosition =
        toRect(keepCornerOfPlacement(fromRect(placement.rcNormalPosition), r.right - r.left, r.bottom - r.top, area));
    placement.showCmd = SW_SHOWNA;
    (void)SetWindowPlacement(w->hwnd, &placement);
    (void)SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    // The top-left corner stays, unless that leaves part of the window off
    // the work area (a small screen): then it is shrunk to fit and centred there.
    RECT now = {};
    (void)GetWindowRect(w->hwnd, &now);
    const Rect place = keepCorner(fromRect(now), r.right - r.left, r.bottom - r.top, area);
    const UINT keep = place.left == now.left && place.top == now.top ? SWP_NOMOVE : 0;
    (void)SetWindowPos(w->hwnd, nullptr, place.left, place.top, place.width(), place.height(),
                       keep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  w->host.fit();
}

void navigate(AppWindow* w, std::string_view address) { w->host.navigate(address); }

void runMessageLoop(AppWindow* w) {
  // The window's destruction ends the process; a quit message this loop
  // did not ask for ends the loop.
  while (runOwnLoopOnce(w)) {
  }
}

void requestClose(AppWindow* w) { (void)PostMessageW(w->hwnd, WM_CLOSE, 0, 0); }

}  // namespace zolva
