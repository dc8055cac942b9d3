// A stand-in for Microsoft's WebView2 loader and runtime, for tests only. It
// logs every call it receives (to the file named by ZOLVA_STUB_LOG), delivers
// completions later from the caller's message pump as the real runtime does,
// fails the steps named in ZOLVA_STUB_FAIL ("step=hexcode,...", or
// "step#N=hexcode" for the step's Nth time only), and after
// Navigate plays the page events listed in the file ZOLVA_STUB_SCRIPT, one
// line per message-loop turn (a line starting with '+' joins the turn before).
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text_file.hpp"
#include "win/webview2.hpp"

namespace {

using namespace zolva::webview2;

DWORD gAttachThread = 0;
HWND gPump = nullptr;
HWND gParent = nullptr;
std::vector<std::vector<std::string>> gTurns;
size_t gNextTurn = 0;
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gEnvironmentHandler = nullptr;
ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* gControllerHandler = nullptr;
ICoreWebView2WebMessageReceivedEventHandler* gMessageHandler = nullptr;
ICoreWebView2PermissionRequestedEventHandler* gPermissionHandler = nullptr;
ICoreWebView2ProcessFailedEventHandler* gProcessFailedHandler = nullptr;
bool gPaused = false;  // the browser process "exited": no page events until the next Navigate
std::map<std::string, int> gStepCounts;

constexpr UINT kEnvironmentReady = WM_USER + 1;
constexpr UINT kControllerReady = WM_USER + 2;
constexpr UINT kNextTurn = WM_USER + 3;

void log(const std::string& line) {
  std::string text = line;
  if (GetCurrentThreadId() != gAttachThread) text = "WRONG-THREAD " + text;
  if (gParent && !IsWindow(gParent)) text = "AFTER-DESTROY " + text;
  standin::appendFile(standin::env(L"ZOLVA_STUB_LOG"), text + "\n");
}

// The failure code configured for this time of a step, or S_OK.
HRESULT failureFor(const char* step) {
  const std::string nth = std::string(step) + "#" + std::to_string(++gStepCounts[step]);
  std::stringstream list(standin::env(L"ZOLVA_STUB_FAIL"));
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t eq = item.find('=');
    if (item.substr(0, eq) == step || item.substr(0, eq) == nth) {
      return eq == std::string::npos ? E_FAIL : static_cast<HRESULT>(strtoul(item.c_str() + eq + 1, nullptr, 16));
    }
  }
  return S_OK;
}

std::string hex(uint64_t v) {
  char buf[32];
  wsprintfA(buf, "%I64x", v);
  return buf;
}

std::string describeWindow(HWND hwnd) {
  wchar_t cls[64] = L"";
  wchar_t title[256] = L"";
  GetClassNameW(hwnd, cls, 64);
  const int n = GetWindowTextW(hwnd, title, 256);
  RECT w = {};
  RECT c = {};
  GetWindowRect(hwnd, &w);
  GetClientRect(hwnd, &c);
  std::ostringstream out;
  out << "class=" << zolva::fromWide(cls, wcslen(cls)) << " title=" << zolva::fromWide(title, n) << " rect=" << w.left
      << "," << w.top << "," << (w.right - w.left) << "x" << (w.bottom - w.top) << " client=" << (c.right - c.left)
      << "x" << (c.bottom - c.top) << " style=" << hex(GetWindowLongPtrW(hwnd, GWL_STYLE))
      << " exstyle=" << hex(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)) << " visible=" << (IsWindowVisible(hwnd) ? 1 : 0)
      << " icon=" << (GetClassLongPtrW(hwnd, GCLP_HICON) ? 1 : 0) << " smallicon="
      << (GetClassLongPtrW(hwnd, GCLP_HICONSM) == GetClassLongPtrW(hwnd, GCLP_HICON) ? "same" : "other")
      << " cursor=" << (GetClassLongPtrW(hwnd, GCLP_HCURSOR) ? 1 : 0)
      << " brush=" << (GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND) ? 1 : 0)
      << " classstyle=" << hex(GetClassLongPtrW(hwnd, GCL_STYLE)) << " parent=" << (GetParent(hwnd) ? 1 : 0)
      << " owner=" << (GetWindow(hwnd, GW_OWNER) ? 1 : 0) << " menu=" << (GetMenu(hwnd) ? 1 : 0)
      << " screen=" << GetSystemMetrics(SM_CXSCREEN) << "x" << GetSystemMetrics(SM_CYSCREEN);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  out << " work=" << work.left << "," << work.top << "," << work.right << "," << work.bottom;
  return out.str();
}

template <typename I>
struct Unknown : I {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

struct Settings final : Unknown<ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    log("Settings.put_AreDevToolsEnabled " + std::to_string(v));
    return failureFor("dev-tools");
  }  // namespace
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    log("Settings.put_AreDefaultContextMenusEnabled " + std::to_string(v));
    return failureFor("context-menus");
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
} gSettings;

struct MessageArgs final : Unknown<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring text;
  bool isString = true;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    if (!isString) return E_INVALIDARG;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
  }
};

struct PermissionArgs final : Unknown<ICoreWebView2PermissionRequestedEventArgs> {
  std::wstring uri;
  int kind = 0;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((uri.size() + 1) * sizeof(wchar_t)));
    memcpy(*out, uri.c_str(), (uri.size() + 1) * sizeof(wchar_t));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* k) override {
    if (kind < 0) return E_FAIL;
    *k = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE s) override {
    log("PermissionArgs.put_State " + std::to_string(s));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

struct ProcessFailedArgs final : Unknown<ICoreWebView2ProcessFailedEventArgs> {
  int kind = 0;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* k) override {
    *k = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    return S_OK;
  }
};

struct WebView final : Unknown<ICoreWebView2> {
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override {
    log("WebView.get_Settings");
    const HRESULT hr = failureFor("get-settings");
    *s = FAILED(hr) ? nullptr : &gSettings;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Microseconds from the process's creation to this call, for start-up benchmarks.
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    log("Timing navigate-us=" + std::to_string((ticks(now) - ticks(created)) / 10));
    log("WebView.Navigate " + standin::escapeUtf16(uri));
    log("Window " + describeWindow(gParent));
    gPaused = false;
    PostMessageW(gPump, kNextTurn, 0, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    log("WebView.add_PermissionRequested");
    gPermissionHandler = h;
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    log("WebView.add_ProcessFailed");
    gProcessFailedHandler = h;
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
    log("WebView.AddScriptToExecuteOnDocumentCreated " + standin::escapeUtf16(script) +
        (h ? " handler" : " nohandler"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override {
    log("WebView.ExecuteScript " + standin::escapeUtf16(script) + (h ? " handler" : " nohandler"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    log("WebView.Reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    log("WebView.PostWebMessageAsString " + standin::escapeUtf16(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    log("WebView.add_WebMessageReceived");
    gMessageHandler = h;
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }
} gWebView;

struct Controller final : Unknown<ICoreWebView2Controller> {
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    log("Controller.put_Bounds " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
        std::to_string(r.right) + "," + std::to_string(r.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    log("Controller.MoveFocus " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    log("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    log("Controller.Close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    log("Controller.get_CoreWebView2");
    *out = &gWebView;
    return S_OK;
  }
} gController;

struct Environment final : Unknown<ICoreWebView2Environment> {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    gParent = parent;
    log("Environment.CreateCoreWebView2Controller " + describeWindow(parent));
    const HRESULT hr = failureFor("controller-request");
    if (FAILED(hr)) return hr;
    gControllerHandler = handler;
    // The user closes the window instead of, or just before, the completion.
    const bool closeFirst = failureFor("close-before-controller") != S_OK;
    const bool closeInstead = failureFor("close-before-ready") != S_OK;
    if (closeFirst || closeInstead) PostMessageW(parent, WM_CLOSE, 0, 0);
    if (!closeInstead) PostMessageW(gPump, kControllerReady, 0, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
} gEnvironment;

void playEvent(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (verb == "message" || verb == "nonstring") {
    MessageArgs args;
    args.isString = verb == "message";
    args.text = standin::unescapeUtf16(rest);
    log("Page.message " + (args.isString ? standin::escapeUtf16(args.text.c_str()) : "(not a string)"));
    if (gMessageHandler) gMessageHandler->Invoke(&gWebView, &args);
  } else if (verb == "permission") {
    PermissionArgs args;
    const size_t sp = rest.find(' ');
    args.kind = atoi(rest.substr(0, sp).c_str());
    args.uri = zolva::toWide(sp == std::string::npos ? "" : rest.substr(sp + 1));
    log("Page.permission " + rest);
    if (gPermissionHandler) gPermissionHandler->Invoke(&gWebView, &args);
  } else if (verb == "close") {
    log("Page.close");
    PostMessageW(gParent, WM_CLOSE, 0, 0);
  } else if (verb == "move") {
    log("Page.move");
    SetWindowPos(gParent, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (verb == "resize" || verb == "maximize" || verb == "restore") {
    log("Page." + verb);
    if (verb == "resize") SetWindowPos(gParent, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (verb == "maximize") ShowWindow(gParent, SW_MAXIMIZE);
    if (verb == "restore") ShowWindow(gParent, SW_RESTORE);
    RECT c;
    GetClientRect(gParent, &c);
    log("Page.client " + std::to_string(c.right) + "," + std::to_string(c.bottom));
  } else if (verb == "activate") {
    log("Page.activate");
    SendMessageW(gParent, WM_ACTIVATE, WA_ACTIVE, 0);
  } else if (verb == "processfailed") {
    log("Page.processfailed " + rest);
    ProcessFailedArgs args;
    args.kind = atoi(rest.c_str());
    if (args.kind == 0) gPaused = true;  // the browser process is gone with its page
    if (gProcessFailedHandler) gProcessFailedHandler->Invoke(&gWebView, &args);
  } else if (verb == "modal") {
    // A modal loop on the window's thread, which runs the next turns: a
    // message box owned by the window, or moving the window by keyboard.
    log("Page.modal begin " + rest);
    PostMessageW(gPump, kNextTurn, 0, 0);
    if (rest == "messagebox") MessageBoxW(gParent, L"modal", L"modal", MB_OK);
    if (rest == "move") SendMessageW(gParent, WM_SYSCOMMAND, SC_MOVE, 0);
    log("Page.modal end");
  } else if (verb == "endmodal") {
    log("Page.endmodal");
    if (const HWND box = FindWindowW(L"#32770", L"modal")) {
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(gParent, WM_KEYDOWN, VK_RETURN, 0);
    }
  }
}

LRESULT CALLBACK pumpProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kEnvironmentReady: {
      const HRESULT hr = failureFor("environment");
      log("Deliver environment " + hex(static_cast<uint32_t>(hr)));
      gEnvironmentHandler->Invoke(hr, FAILED(hr) ? nullptr : &gEnvironment);
      gEnvironmentHandler->Release();
      return 0;
    }
    case kControllerReady: {
      const HRESULT hr = failureFor("controller");
      log("Deliver controller " + hex(static_cast<uint32_t>(hr)));
      gControllerHandler->Invoke(hr, FAILED(hr) ? nullptr : &gController);
      return 0;
    }
    case kNextTurn:
      if (!gPaused && gNextTurn < gTurns.size()) {
        log("Page.turn " + std::to_string(gNextTurn + 1));
        for (const std::string& event : gTurns[gNextTurn++]) playEvent(event);
        PostMessageW(gPump, kNextTurn, 0, 0);
      }
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void loadScript() {
  std::stringstream lines(standin::readFile(standin::env(L"ZOLVA_STUB_SCRIPT")));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '+' && !gTurns.empty()) {
      gTurns.back().push_back(line.substr(1));
    } else {
      gTurns.push_back({line});
    }
  }
}

}  // namespace

namespace {

// Both entry points end here: the environment completes later, from the
// caller's message pump.
HRESULT startEnvironment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const HRESULT hr = failureFor("create");
  if (hr != S_OK) return hr;
  // Like the runtime, insist on a single-threaded COM apartment on this thread.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (apartment == S_OK) {
    CoUninitialize();
    log("COM was not initialised on this thread");
    return CO_E_NOTINITIALIZED;
  }
  if (apartment == S_FALSE) CoUninitialize();  // balances this call only
  if (FAILED(apartment)) return apartment;
  if (!gPump) {  // a second environment (a recreated web view) reuses the first one's pump and page script
    WNDCLASSW wc = {};
    wc.lpfnWndProc = pumpProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZolvaStubRuntime";
    RegisterClassW(&wc);
    gPump = CreateWindowExW(0, L"ZolvaStubRuntime", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    loadScript();
  }
  // Held until it has been called, as the runtime does: Microsoft's loader
  // releases its own reference as soon as the call returns.
  handler->AddRef();
  gEnvironmentHandler = handler;
  // The user closes the window instead of, or just before, the completion.
  const bool closeFirst = failureFor("close-before-environment") != S_OK;
  const bool closeInstead = failureFor("close-instead-of-environment") != S_OK;
  if (closeFirst || closeInstead) {
    gParent = FindWindowW(L"webview", nullptr);
    PostMessageW(gParent, WM_CLOSE, 0, 0);
  }
  if (!closeInstead) PostMessageW(gPump, kEnvironmentReady, 0, 0);
  return S_OK;
}

}  // namespace

// The loader's entry, when this DLL stands in for WebView2Loader.dll.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Mapped from memory, this DLL is told it is the executable's file.
  wchar_t module[MAX_PATH] = L"";
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CreateCoreWebView2EnvironmentWithOptions), &self);
  const DWORD n = self ? GetModuleFileNameW(self, module, MAX_PATH) : 0;
  const bool fromDisk = n > 4 && lstrcmpiW(module + n - 4, L".dll") == 0;
  log(std::string("CreateCoreWebView2EnvironmentWithOptions browser=") + standin::escapeUtf16(browserFolder) +
      " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)") +
      " from=" + (fromDisk ? "disk" : "memory"));
  return startEnvironment(handler);
}

// The runtime's entry, when this DLL stands in for
// <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll and Microsoft's loader
// calls it. The loader frees this DLL as soon as the call returns, so it pins
// itself: the environment completes later.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL, int fromVariable, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
  log("Runtime.CreateWebViewEnvironmentWithOptionsInternal fromVariable=" + std::to_string(fromVariable) +
      " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)"));
  return startEnvironment(handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gAttachThread = GetCurrentThreadId();
    log("Loader.attach");
  }
  return TRUE;
}
