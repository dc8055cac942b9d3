// A stand-in for Microsoft's WebView2 loader and runtime, for tests only. It
// logs every call it receives (to the file named by ZOLVA_STUB_LOG), delivers
// completions later from the caller's message pump as the real runtime does,
// fails the steps named in ZOLVA_STUB_FAIL, behaves otherwise as
// ZOLVA_STUB_RUNTIME says (both in stub_settings.cpp, each name in a table:
// an unknown one is logged as a fault, so a mistyped test fails), and after
// Navigate plays the page events listed in the file ZOLVA_STUB_SCRIPT, one
// line per message-loop turn (a line starting with '+' joins the turn
// before; "wait MS" delays the next turn; kVerbs lists every verb; an
// unknown verb is a fault too).
// The program letting go of an environment is logged ("Runtime.released").
// Until a dead browser has exited, an environment requested on its user data
// folder completes with 0x8007139F, as the runtime's does.
//
// Its objects behave as the runtime's do: every environment, controller and
// web view is a new object with counted references (the program's holds are
// reported when the process ends, a release past them at once); once the
// browser process has exited, or the controller is closed, calls on them fail
// with 0x8007139F and are logged as "DEAD-CALL". The web view is a child
// window of the host window that takes the keyboard focus on MoveFocus.
#include "stub_runtime.hpp"

#include <tlhelp32.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fault_marks.hpp"
#include "stub_settings.hpp"
#include "text_file.hpp"
#include "win/webview2.hpp"

namespace stub {

namespace {

using namespace zolva::webview2;

constexpr HRESULT kInvalidState = static_cast<HRESULT>(0x8007139F);  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

DWORD gAttachThread = 0;
HWND gPump = nullptr;
HWND gParent = nullptr;
bool gQuiet = false;
std::vector<std::vector<std::string>> gTurns;
size_t gNextTurn = 0;
UINT gNextDelay = 0;   // set by "wait": the next turn comes after this many milliseconds
bool gPaused = false;  // the browser process "exited": no page events until the next Navigate
bool gScriptStarted = false;
uint64_t gScriptsRun = 0;
bool gStartupShowApplied = false;

constexpr UINT kEnvironmentReady = WM_USER + 1;
constexpr UINT kControllerReady = WM_USER + 2;
constexpr UINT kNextTurn = WM_USER + 3;
constexpr UINT_PTR kTurnTimer = 1;
constexpr UINT_PTR kBrowserExitTimer = 2;
constexpr UINT_PTR kSlowControllerTimers = 100;  // + the environment's number

// The dead browser's processes are still ending: its user data folder is in use.
bool gFolderBusy = false;

// What quiet mode still writes: faults, held references and the soak's lines.
bool isProblem(const std::string& line) {
  for (const char* p : standin::kFaultMarks) {
    if (line.rfind(p, 0) == 0) return true;
  }
  return line.rfind("HELD", 0) == 0 || line.rfind("Soak.", 0) == 0;
}

// A copy the caller frees with CoTaskMemFree, as the runtime's strings are.
LPWSTR coTaskString(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Microseconds from the process's creation to now.
uint64_t usSinceStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return (ticks(now) - ticks(created)) / 10;
}

}  // namespace

void logTiming(const std::string& name) { log("Timing " + name + "-ms=" + std::to_string(usSinceStart() / 1000)); }

namespace {

std::string hex(uint64_t v) {
  char buf[32];
  wsprintfA(buf, "%I64x", v);
  return buf;
}

std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// ---------------------------------------------------------------------------
// Reference counting

// Bookkeeping of one runtime object. `internal` counts the runtime's own
// references, the rest are the program's.
struct Tracked {
  std::string name;  // "WebView#2"
  long refs = 0;
  long internal = 0;
  bool closed = false;       // its controller was closed
  bool dead = false;         // its browser process exited
  bool logsRelease = false;  // says when the program lets go of it
};

// Every generation object ever made; never freed, so that a call on one the
// program let go is caught rather than crashing.
std::vector<Tracked*>& trackedObjects() {
  static std::vector<Tracked*> all;
  return all;
}

template <typename I>
struct Counted : I {
  Tracked t;
  const IID& iid;
  Counted(const IID& id, std::string name, bool track) : iid(id) {
    t.name = std::move(name);
    if (track) trackedObjects().push_back(&t);
  }
  Counted(const Counted&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<I*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    if (t.refs == 0) log("USE-AFTER-RELEASE " + t.name + ".AddRef");
    return ++t.refs;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    if (t.refs <= t.internal) {
      log("OVER-RELEASE " + t.name);
      return t.refs;
    }
    if (--t.refs == t.internal && t.logsRelease) log("Runtime.released " + t.name);
    return t.refs;
  }
  void hold() {
    ++t.refs;
    ++t.internal;
  }
  void unhold() {
    --t.refs;
    --t.internal;
  }
  // S_OK when the object may be used; logs and refuses otherwise.
  HRESULT usable(const char* method) const {
    if (t.refs == 0) {
      log("USE-AFTER-RELEASE " + t.name + "." + method);
      return kInvalidState;
    }
    if (t.closed || t.dead) {
      log("DEAD-CALL " + t.name + "." + method);
      return kInvalidState;
    }
    return S_OK;
  }
};

// An event's arguments: made for one Invoke, and checked afterwards.
template <typename I>
struct EventArgs : Counted<I> {
  EventArgs(const IID& id, const char* name) : Counted<I>(id, name, false) { this->hold(); }
  ~EventArgs() {
    this->unhold();
    if (this->t.refs != 0) log("LEAK " + this->t.name + " refs=" + std::to_string(this->t.refs));
  }
};

// ---------------------------------------------------------------------------
// Page side

struct MessageArgs final : EventArgs<ICoreWebView2WebMessageReceivedEventArgs> {
  MessageArgs() : EventArgs(IID_ICoreWebView2WebMessageReceivedEventArgs, "MessageArgs") {}
  std::wstring text;
  bool isString = true;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    if (!isString) return E_INVALIDARG;
    *out = coTaskString(text);
    return S_OK;
  }
};

struct PermissionArgs final : EventArgs<ICoreWebView2PermissionRequestedEventArgs> {
  PermissionArgs() : EventArgs(IID_ICoreWebView2PermissionRequestedEventArgs, "PermissionArgs") {}
  std::wstring uri;
  int kind = 0;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = coTaskString(uri);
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

// The runtime's newer arguments answer for Args2 and Args3; older ones don't.
struct ProcessFailedArgs final : EventArgs<ICoreWebView2ProcessFailedEventArgs3> {
  ProcessFailedArgs() : EventArgs(IID_ICoreWebView2ProcessFailedEventArgs, "ProcessFailedArgs") {}
  int kind = 0;
  bool offersArgs2 = false;
  bool offersArgs3 = false;
  int reason = 0;
  int exitCode = 0;
  std::wstring description;
  std::wstring modulePath;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if ((offersArgs2 && IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs2)) ||
        (offersArgs3 && IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs3))) {
      AddRef();
      *out = static_cast<ICoreWebView2ProcessFailedEventArgs3*>(this);
      return S_OK;
    }
    return EventArgs::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* k) override {
    *k = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* r) override {
    *r = static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) override {
    *code = exitCode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* out) override {
    *out = coTaskString(description);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) override {
    *frames = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FailureSourceModulePath(LPWSTR* out) override {
    *out = coTaskString(modulePath);
    return S_OK;
  }
};

struct BrowserExitedArgs final : EventArgs<ICoreWebView2BrowserProcessExitedEventArgs> {
  BrowserExitedArgs() : EventArgs(IID_ICoreWebView2BrowserProcessExitedEventArgs, "BrowserExitedArgs") {}
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    *id = 4242;
    return S_OK;
  }
};

// ---------------------------------------------------------------------------
// One generation: environment, controller, web view and settings

struct Settings final : Counted<ICoreWebView2Settings> {
  explicit Settings(int n) : Counted(IID_ICoreWebView2Settings, "Settings#" + std::to_string(n), true) {
    hold();  // the web view's own
  }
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
    if (const HRESULT hr = usable("put_AreDevToolsEnabled")) return hr;
    log("Settings.put_AreDevToolsEnabled " + std::to_string(v));
    return failureFor("dev-tools");
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    if (const HRESULT hr = usable("put_AreDefaultContextMenusEnabled")) return hr;
    log("Settings.put_AreDefaultContextMenusEnabled " + std::to_string(v));
    return failureFor("context-menus");
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

std::string describeWindow(HWND hwnd);

struct WebView final : Counted<ICoreWebView2> {
  explicit WebView(int n) : Counted(IID_ICoreWebView2, "WebView#" + std::to_string(n), true), number(n) {
    hold();  // its controller's
  }
  int number;
  Settings* settings = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* messageHandler = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* permissionHandler = nullptr;
  ICoreWebView2ProcessFailedEventHandler* processFailedHandler = nullptr;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override {
    if (const HRESULT hr = usable("get_Settings")) return hr;
    log("WebView.get_Settings");
    const HRESULT hr = failureFor("get-settings");
    if (FAILED(hr)) {
      *s = nullptr;
      return hr;
    }
    if (!settings) settings = new Settings(number);
    settings->AddRef();
    *s = settings;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (const HRESULT hr = usable("Navigate")) return hr;
    // For start-up benchmarks.
    log("Timing navigate-us=" + std::to_string(usSinceStart()));
    log("WebView.Navigate " + standin::escapeUtf16(uri));
    log("Window " + describeWindow(gParent));
    // The page script starts, or goes on after a browser exit.
    if (gPaused || !gScriptStarted) PostMessageW(gPump, kNextTurn, 0, 0);
    gPaused = false;
    gScriptStarted = true;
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
    if (const HRESULT hr = usable("add_PermissionRequested")) return hr;
    log("WebView.add_PermissionRequested");
    h->AddRef();
    permissionHandler = h;
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    if (const HRESULT hr = usable("add_ProcessFailed")) return hr;
    log("WebView.add_ProcessFailed");
    h->AddRef();
    processFailedHandler = h;
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
    if (const HRESULT hr = usable("AddScriptToExecuteOnDocumentCreated")) return hr;
    log("WebView.AddScriptToExecuteOnDocumentCreated " + standin::escapeUtf16(script) +
        (h ? " handler" : " nohandler"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override {
    if (const HRESULT hr = usable("ExecuteScript")) return hr;
    ++gScriptsRun;
    log("WebView.ExecuteScript " + standin::escapeUtf16(script) + (h ? " handler" : " nohandler"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (const HRESULT hr = usable("Reload")) return hr;
    log("WebView.Reload " + t.name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    if (const HRESULT hr = usable("PostWebMessageAsString")) return hr;
    log("WebView.PostWebMessageAsString " + standin::escapeUtf16(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    if (const HRESULT hr = usable("add_WebMessageReceived")) return hr;
    log("WebView.add_WebMessageReceived");
    h->AddRef();
    messageHandler = h;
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
};

// The web view's own window: a child of the host window, where the page's
// keyboard focus and typed characters land.
constexpr wchar_t kViewClass[] = L"ZolvaStubView";

LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_CHAR:
      log("View.char " + std::string(1, static_cast<char>(wp)));
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

struct Controller final : Counted<ICoreWebView2Controller> {
  Controller(int n, HWND parent)
      : Counted(IID_ICoreWebView2Controller, "Controller#" + std::to_string(n), true), webview(new WebView(n)) {
    view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  WebView* webview;
  HWND view;
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    if (const HRESULT hr = usable("put_Bounds")) return hr;
    log("Controller.put_Bounds " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
        std::to_string(r.right) + "," + std::to_string(r.bottom));
    MoveWindow(view, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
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
    if (const HRESULT hr = usable("MoveFocus")) return hr;
    log("Controller.MoveFocus " + std::to_string(reason));
    SetFocus(view);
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
    if (const HRESULT hr = usable("NotifyParentWindowPositionChanged")) return hr;
    log("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing is what the program must do after its browser process exited.
    if (t.closed || t.refs == 0) return usable("Close");
    log("Controller.Close");
    for (Tracked* o : {&t, &webview->t}) o->closed = true;
    if (webview->settings) webview->settings->t.closed = true;
    DestroyWindow(view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (const HRESULT hr = usable("get_CoreWebView2")) return hr;
    log("Controller.get_CoreWebView2");
    webview->AddRef();
    *out = webview;
    return S_OK;
  }
};

struct Environment;
// The newest environment, and with it the controller and web view that page
// events go to.
Environment* gCurrent = nullptr;
int gGenerations = 0;

std::vector<Environment*> gEnvironments;  // [n - 1] is Environment#n

struct Environment final : Counted<ICoreWebView2Environment5> {
  explicit Environment(int n)
      : Counted(IID_ICoreWebView2Environment, "Environment#" + std::to_string(n), true),
        number(n),
        offersEnvironment5(runtimeSetting("environment5", n) != "0") {
    t.logsRelease = true;
  }
  int number;
  bool offersEnvironment5;
  bool requestedWhileFolderBusy = false;
  bool browserExitRaised = false;
  Controller* controller = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerHandler = nullptr;
  ICoreWebView2BrowserProcessExitedEventHandler* exitHandler = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    for (const IID* iid : {&IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                           &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5}) {
      if (!IsEqualIID(riid, *iid)) continue;
      if (!offersEnvironment5) break;
      AddRef();
      *out = static_cast<ICoreWebView2Environment5*>(this);
      return S_OK;
    }
    return Counted::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* h,
                                                     EventRegistrationToken* token) override {
    if (const HRESULT hr = usable("add_BrowserProcessExited")) return hr;
    log("Environment.add_BrowserProcessExited " + t.name);
    h->AddRef();  // the runtime's, for as long as the environment lives
    exitHandler = h;
    token->value = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
    if (const HRESULT hr = usable("remove_BrowserProcessExited")) return hr;
    log("Environment.remove_BrowserProcessExited " + t.name);
    return S_OK;
  }
  // All of this environment's browser processes have ended.
  void raiseBrowserExited() {
    if (browserExitRaised) return;
    browserExitRaised = true;
    log("Runtime.BrowserProcessExited " + t.name);
    if (!exitHandler || runtimeSetting("exit-event", number) == "never") return;
    BrowserExitedArgs args;
    exitHandler->Invoke(this, &args);
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (const HRESULT hr = usable("CreateCoreWebView2Controller")) return hr;
    gParent = parent;
    log("Environment.CreateCoreWebView2Controller " + describeWindow(parent));
    const HRESULT hr = failureFor("controller-request");
    if (FAILED(hr)) return hr;
    applyStartupShowState(parent);
    handler->AddRef();  // held until it has been called
    controllerHandler = handler;
    // The user closes the window instead of, or just before, the completion.
    const bool closeFirst = failureFor("close-before-controller") != S_OK;
    const bool closeInstead = failureFor("close-before-ready") != S_OK;
    if (closeFirst || closeInstead) PostMessageW(parent, WM_CLOSE, 0, 0);
    if (runtimeSetting("other-program-during-controller", number)) launchOtherProgram();
    // The page script starts now, for what happens while the web view is made.
    if (runtimeSetting("script-at-controller", number) && !gScriptStarted) {
      gScriptStarted = true;
      PostMessageW(gPump, kNextTurn, 0, 0);
    }
    if (closeInstead) return S_OK;
    if (const auto slow = runtimeSetting("slow-controller", number)) {
      SetTimer(gPump, kSlowControllerTimers + number, atoi(slow->c_str()), nullptr);
    } else {
      PostMessageW(gPump, kControllerReady, 0, reinterpret_cast<LPARAM>(this));
    }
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

  // Windows applies the start-up show state of STARTUPINFO (a shortcut set
  // to run maximised or minimised) to a program's first ShowWindow; Wine does
  // not, so the stand-in does it before the program goes on.
  static void applyStartupShowState(HWND window) {
    if (gStartupShowApplied) return;
    gStartupShowApplied = true;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    const int show = si.wShowWindow;
    if (!(si.dwFlags & STARTF_USESHOWWINDOW) || IsZoomed(window) || IsIconic(window)) return;
    if (show != SW_SHOWMAXIMIZED && show != SW_SHOWMINIMIZED && show != SW_SHOWMINNOACTIVE && show != SW_MINIMIZE) {
      return;
    }
    log("Runtime.startup-show " + std::to_string(show));
    ShowWindow(window, show);
  }
};

WebView* currentWebView() { return gCurrent && gCurrent->controller ? gCurrent->controller->webview : nullptr; }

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
  out << "class=" << zolva::fromWide(cls, wcslen(cls)) << " title=" << zolva::fromWide(title, n)
      << " rect=" << rectText(w) << " client=" << (c.right - c.left) << "x" << (c.bottom - c.top)
      << " style=" << hex(GetWindowLongPtrW(hwnd, GWL_STYLE))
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
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(hwnd, &placement);
  out << " zoomed=" << (IsZoomed(hwnd) ? 1 : 0) << " iconic=" << (IsIconic(hwnd) ? 1 : 0)
      << " normal=" << rectText(placement.rcNormalPosition);
  RECT view = {};
  const WebView* webview = currentWebView();
  if (webview && !webview->t.closed && GetWindowRect(gCurrent->controller->view, &view)) {
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&view), 2);
    out << " view=" << rectText(view);
  } else {
    out << " view=none";
  }
  HDC screen = GetDC(nullptr);
  out << " dpi=" << GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return out.str();
}

// Where the keyboard focus of this thread is.
std::string focusName() {
  const HWND focus = GetFocus();
  if (!focus) return "none";
  if (gCurrent && gCurrent->controller && focus == gCurrent->controller->view) return "view";
  if (focus == gParent) return "frame";
  wchar_t cls[64] = L"";
  GetClassNameW(GetAncestor(focus, GA_ROOT), cls, 64);
  return wcscmp(cls, L"ZolvaStubOther") == 0 ? "other" : "class=" + zolva::fromWide(cls, wcslen(cls));
}

// ---------------------------------------------------------------------------
// Page events

}  // namespace

HWND openBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t cls[16] = L"";
        GetClassNameW(hwnd, cls, 16);
        if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

namespace {

bool endModal() {
  const HWND box = openBox();
  return box && PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void nextTurnAfter(UINT ms) {
  if (ms) {
    SetTimer(gPump, kTurnTimer, ms, nullptr);
  } else {
    PostMessageW(gPump, kNextTurn, 0, 0);
  }
}

}  // namespace

namespace {

// The page script's verbs: one line of a script is a verb and its words.
void playMessage([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  MessageArgs args;
  args.isString = verb == "message";
  args.text = standin::unescapeUtf16(rest);
  log("Page.message " + (args.isString ? standin::escapeUtf16(args.text.c_str()) : "(not a string)"));
  if (live && webview->messageHandler) webview->messageHandler->Invoke(webview, &args);
}

void playPermission([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  PermissionArgs args;
  const size_t sp = rest.find(' ');
  args.kind = atoi(rest.substr(0, sp).c_str());
  args.uri = zolva::toWide(sp == std::string::npos ? "" : rest.substr(sp + 1));
  log("Page.permission " + rest);
  if (live && webview->permissionHandler) webview->permissionHandler->Invoke(webview, &args);
}

void playClose([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.close");
  PostMessageW(gParent, WM_CLOSE, 0, 0);
}

void playMove([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.move");
  SetWindowPos(gParent, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void playResize([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page." + verb);
  if (verb == "resize") SetWindowPos(gParent, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (verb == "maximize") ShowWindow(gParent, SW_MAXIMIZE);
  if (verb == "restore") ShowWindow(gParent, SW_RESTORE);
  RECT c;
  GetClientRect(gParent, &c);
  log("Page.client " + std::to_string(c.right) + "," + std::to_string(c.bottom));
}

void playDescribe([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.window " + describeWindow(gParent));
}

void playActivate([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.activate");
  SendMessageW(gParent, WM_ACTIVATE, WA_ACTIVE, 0);
}

void playProcessFailed([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  // processfailed KIND [| REASON EXITCODE [| DESCRIPTION [| MODULE]]]: the
  // parts after the kind are what Args2 (and, with a module, Args3) offer.
  log("Timing processfailed-ms=" + std::to_string(usSinceStart() / 1000));
  log("Page.processfailed " + rest);
  std::vector<std::string> parts;
  std::stringstream fields(rest);
  for (std::string part; std::getline(fields, part, '|');) {
    const size_t first = part.find_first_not_of(' ');
    parts.push_back(first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(' ') - first + 1));
  }
  ProcessFailedArgs args;
  args.kind = atoi(rest.c_str());
  args.offersArgs2 = parts.size() > 1;
  args.offersArgs3 = parts.size() > 3;
  if (args.offersArgs2) {
    char* end = nullptr;
    args.reason = static_cast<int>(strtol(parts[1].c_str(), &end, 10));
    args.exitCode = static_cast<int>(strtoul(end, nullptr, 16));
  }
  if (parts.size() > 2) args.description = standin::unescapeUtf16(parts[2]);
  if (parts.size() > 3) args.modulePath = standin::unescapeUtf16(parts[3]);
  if (args.kind == 0 && gCurrent) {  // the browser process is gone, with everything it served
    gPaused = true;
    for (Tracked* o : trackedObjects()) o->dead = true;
    // Its other processes take a moment longer to end.
    if (!gCurrent->browserExitRaised) {
      gFolderBusy = true;
      const auto delay = runtimeSetting("exit-event", gCurrent->number);
      if (delay != "hung") {
        SetTimer(gPump, kBrowserExitTimer, delay && *delay != "never" ? atoi(delay->c_str()) : 200, nullptr);
      }
    }
  }
  if (live && webview->processFailedHandler) webview->processFailedHandler->Invoke(webview, &args);
}

void playOldViewProcessFailed([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  // processfailedold KIND: reported by the first web view, long closed by a rebuild.
  log("Page.processfailedold " + rest);
  WebView* old =
      gEnvironments.empty() || !gEnvironments[0]->controller ? nullptr : gEnvironments[0]->controller->webview;
  ProcessFailedArgs args;
  args.kind = atoi(rest.c_str());
  if (old && old->processFailedHandler) old->processFailedHandler->Invoke(old, &args);
}

// before the browser's failure is reported
void playBrowserExited([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  if (gCurrent) gCurrent->raiseBrowserExited();
}

// the page script goes on past a browser exit
void playNoPause([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  gPaused = false;
}

void playModal([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // A modal loop on the window's thread, which runs the next turns: a
  // message box owned by the window, moving the window by keyboard, or its
  // system menu.
  log("Page.modal begin " + rest);
  nextTurnAfter(0);
  if (rest == "messagebox") MessageBoxW(gParent, L"modal", L"modal", MB_OK);
  if (rest == "move") SendMessageW(gParent, WM_SYSCOMMAND, SC_MOVE, 0);
  if (rest == "menu") SendMessageW(gParent, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
  log("Page.modal end");
}

void playEndModal([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.endmodal");
  if (!endModal() && !EndMenu()) PostMessageW(gParent, WM_KEYDOWN, VK_RETURN, 0);
}

void playWait([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  gNextDelay = static_cast<UINT>(atoi(rest.c_str()));
}

void playWaitBox([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // Until no message box of this thread is open (the launcher answers them).
  if (openBox()) {
    gNextTurn--;
    gNextDelay = 50;
  }
}

void playClock([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.clock " + rest);
  advanceClock(strtoull(rest.c_str(), nullptr, 10));
}

void playFocus([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.focus " + focusName());
}

void playClick([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // click|press caption|maxbutton|boxcaption, click page|other
  const int hit = rest == "caption"     ? HTCAPTION
                  : rest == "maxbutton" ? HTMAXBUTTON
                  : rest == "minbutton" ? HTMINBUTTON
                  : rest == "sysmenu"   ? HTSYSMENU
                                        : HTNOWHERE;
  const auto act = verb == "click" ? clickFrame : verb == "rightclick" ? rightClickFrame : pressFrame;
  bool done = false;
  if (hit != HTNOWHERE) done = act(gParent, hit);
  if (rest == "boxcaption") done = openBox() && act(openBox(), HTCAPTION);
  if (rest == "page") done = clickClient(gCurrent && gCurrent->controller ? gCurrent->controller->view : nullptr);
  if (rest == "other") done = clickClient(otherWindow());
  log("Page." + verb + " " + rest + (done ? "" : " (no such point)"));
}

void playMoveBy([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  int dx = 0;
  int dy = 0;
  sscanf(rest.c_str(), "%d %d", &dx, &dy);
  moveBy(dx, dy);
}

void playRelease([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.release");
  release();
}

void playType([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.type " + rest);
  typeKeys(rest);
}

void playKeys([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // keys SPACING-MS TEXT: typed from another thread, a key every SPACING ms
  // ({enter} is Enter), as a scanner or a person's hand gives them.
  log("Page.keys " + rest);
  const size_t sp = rest.find(' ');
  sendKeysFromAnotherThread(rest.substr(sp + 1), atoi(rest.c_str()));
}

void playStallKeys([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // stallkeys STALL-MS SPACING-MS TEXT: a scan whose first key this thread
  // takes, after which it is held up for STALL-MS while the rest arrive.
  log("Page.stallkeys " + rest);
  int stall = 0;
  int spacing = 0;
  char text[64] = "";
  sscanf(rest.c_str(), "%d %d %63s", &stall, &spacing, text);
  sendKeysStallingThisThread(text, spacing, stall);
}

void playHoldKey([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // holdkey KEY MS [DELAY RATE]: KEY (space, enter, a letter) held down for
  // MS, repeating as a keyboard does after DELAY, every RATE ms.
  log("Page.holdkey " + rest);
  std::istringstream words(rest);
  std::string key;
  int heldMs = 0;
  int delayMs = 0;
  int rateMs = 0;
  words >> key >> heldMs >> delayMs >> rateMs;
  holdKeyFromAnotherThread(key, heldMs, delayMs, rateMs);
}

// a real click on a button of the open message box
void playClickButton([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  const HWND box = openBox();
  const bool done = box && clickClient(GetDlgItem(box, atoi(rest.c_str())));
  log("Page.clickbutton " + rest + (done ? "" : " (no such button)"));
}

void playWaitOpen([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // Until a message box of this thread is open.
  if (!openBox()) {
    gNextTurn--;
    gNextDelay = 10;
  } else {
    log("Page.box open");
  }
}

void playBox([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log(std::string("Page.box ") + (openBox() ? "open" : "closed"));
}

void playForeground([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.foreground " + foregroundName());
}

void playOtherProgram([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.otherprogram");
  launchOtherProgram();
}

void playEndSession([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // endsession WPARAM LPARAM-HEX: Windows (or Restart Manager) asks the
  // program to end.
  log("Page.endsession " + rest);
  const size_t sp = rest.find(' ');
  endSession(gParent, atoi(rest.c_str()), sp == std::string::npos ? 0 : strtoul(rest.c_str() + sp + 1, nullptr, 16));
}

void playSoak([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  startSoak(atoi(rest.c_str()));
}

struct Verb {
  const char* name;
  void (*play)(const std::string& verb, const std::string& rest);
  const char* usage;  // what the line says, and what happens
};

constexpr Verb kVerbs[] = {
    {"message", playMessage, "message JSON: the page posts a web message (a string)"},
    {"nonstring", playMessage, "nonstring: the page posts a web message that is not a string"},
    {"permission", playPermission, "permission KIND URI: the page asks for a permission"},
    {"close", playClose, "close: the user closes the window (WM_CLOSE)"},
    {"move", playMove, "move: the window moves by 10 pixels"},
    {"resize", playResize, "resize: the window is sized to 700 x 500, then its client area logged"},
    {"maximize", playResize, "maximize: the window is maximised, then its client area logged"},
    {"restore", playResize, "restore: the window is restored, then its client area logged"},
    {"describe", playDescribe, "describe: the host window, as \"Page.window ...\""},
    {"activate", playActivate, "activate: WM_ACTIVATE with WA_ACTIVE reaches the window"},
    {"processfailed", playProcessFailed,
     "processfailed KIND [| REASON EXITCODE [| DESCRIPTION [| MODULE]]]: a runtime process failed"},
    {"processfailedold", playOldViewProcessFailed,
     "processfailedold KIND: the first web view, closed by a rebuild, reports a failure"},
    {"browserexited", playBrowserExited,
     "browserexited: the browser's processes have ended, before its failure is reported"},
    {"nopause", playNoPause, "nopause: the page script goes on past a browser exit"},
    {"modal", playModal, "modal messagebox|move|menu: a modal loop on the window's thread, which runs the next turns"},
    {"endmodal", playEndModal, "endmodal: the modal loop ends (the box is answered, or the menu closed)"},
    {"wait", playWait, "wait MS: the next turn comes MS later"},
    {"waitbox", playWaitBox, "waitbox: the next turn waits until no message box of the thread is open"},
    {"clock", playClock, "clock MS: the program's GetTickCount64 moves forward"},
    {"focus", playFocus, "focus: which window has the keyboard focus, as \"Page.focus ...\""},
    {"click", playClick, "click caption|maxbutton|minbutton|sysmenu|boxcaption|page|other: a real click there"},
    {"rightclick", playClick, "rightclick caption|boxcaption: a real right click there (the system menu)"},
    {"press", playClick,
     "press caption|maxbutton|minbutton|boxcaption: the left button goes down there and stays down"},
    {"moveby", playMoveBy, "moveby DX DY: the pointer moves that far from where the button went down"},
    {"release", playRelease, "release: the left button comes up where the pointer is"},
    {"type", playType, "type TEXT: keys typed on this thread, all at once"},
    {"keys", playKeys,
     "keys SPACING-MS TEXT: keys typed from another thread, SPACING-MS apart ({enter} is Enter, {escape} Escape)"},
    {"stallkeys", playStallKeys,
     "stallkeys STALL-MS SPACING-MS TEXT: a scan that holds this thread up after its first key"},
    {"holdkey", playHoldKey,
     "holdkey space|enter|LETTER MS [DELAY RATE]: a key held down for MS, repeating after DELAY every RATE ms"},
    {"clickbutton", playClickButton, "clickbutton ID: a real click on that button of the open message box"},
    {"waitopen", playWaitOpen, "waitopen: the next turn waits until a message box of the thread is open"},
    {"box", playBox, "box: whether a message box is open, as \"Page.box open|closed\""},
    {"foreground", playForeground, "foreground: the foreground window, as \"Page.foreground ...\""},
    {"otherprogram", playOtherProgram, "otherprogram: another program starts and takes the foreground"},
    {"endsession", playEndSession,
     "endsession WPARAM LPARAM-HEX: WM_QUERYENDSESSION, then WM_ENDSESSION from another thread"},
    {"soak", playSoak, "soak SECONDS: the all-day benchmark's schedule"},
};

}  // namespace

void playEvent(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  for (const Verb& v : kVerbs) {
    if (verb == v.name) return v.play(verb, rest);
  }
  log("UNKNOWN-VERB " + line);  // a mistyped script fails its test
}

namespace {

// One turn of the page script: its events, then the next turn.
void runTurn() {
  if (gPaused || gNextTurn >= gTurns.size()) return;
  const size_t turn = gNextTurn++;
  const bool quiet = gTurns[turn].size() == 1 && gTurns[turn][0].rfind("waitbox", 0) == 0;
  if (!quiet) log("Page.turn " + std::to_string(turn + 1));
  gNextDelay = 0;
  for (const std::string& event : gTurns[turn]) playEvent(event);
  // A modal loop's own turns were scheduled when it began.
  if (gTurns[turn][0].rfind("modal ", 0) != 0) nextTurnAfter(gNextDelay);
}

// The program's window, found among this thread's: other tests' programs
// show theirs on the same display.
HWND programWindow() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t cls[16] = L"";
        GetClassNameW(hwnd, cls, 16);
        if (wcscmp(cls, L"webview") != 0) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The user closes the window right after a failed completion.
void closeAfterFailure() {
  if (runtimeSetting("close-after-failure")) PostMessageW(programWindow(), WM_CLOSE, 0, 0);
}

LRESULT CALLBACK pumpProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kEnvironmentReady: {
      auto* environment = reinterpret_cast<Environment*>(lp);
      auto* handler = reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(wp);
      HRESULT hr = failureFor("environment");
      if (environment->requestedWhileFolderBusy) hr = kInvalidState;
      log("Deliver environment " + hex(static_cast<uint32_t>(hr)));
      environment->hold();  // the runtime's own, for the call
      handler->Invoke(hr, FAILED(hr) ? nullptr : environment);
      environment->unhold();
      handler->Release();
      if (FAILED(hr)) closeAfterFailure();
      return 0;
    }
    case kControllerReady: {
      auto* environment = reinterpret_cast<Environment*>(lp);
      const HRESULT hr = failureFor("controller");
      log("Deliver controller " + hex(static_cast<uint32_t>(hr)));
      Controller* controller = nullptr;
      if (SUCCEEDED(hr)) {
        controller = new Controller(environment->number, gParent);
        environment->controller = controller;
        controller->hold();
      }
      // The browser went away with the failed controller, and takes a while to end.
      const auto exitAfter =
          FAILED(hr) ? runtimeSetting("exit-after-controller-failure", environment->number) : std::nullopt;
      if (exitAfter) {
        environment->t.dead = true;
        gFolderBusy = true;
        SetTimer(gPump, kBrowserExitTimer, atoi(exitAfter->c_str()), nullptr);
      }
      environment->controllerHandler->Invoke(hr, controller);
      if (controller) controller->unhold();
      environment->controllerHandler->Release();
      if (FAILED(hr)) closeAfterFailure();
      return 0;
    }
    case WM_TIMER:
      KillTimer(hwnd, wp);
      if (wp == kTurnTimer) runTurn();
      if (wp == kBrowserExitTimer) {
        gFolderBusy = false;
        for (Environment* e : gEnvironments) {
          if (e->t.dead) e->raiseBrowserExited();
        }
      }
      if (wp > kSlowControllerTimers && wp - kSlowControllerTimers <= gEnvironments.size()) {
        PostMessageW(gPump, kControllerReady, 0,
                     reinterpret_cast<LPARAM>(gEnvironments[wp - kSlowControllerTimers - 1]));
      }
      return 0;
    case kNextTurn:
      runTurn();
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
  if (!gPump) {  // a second environment (a rebuilt web view) reuses the first one's pump and page script
    WNDCLASSW wc = {};
    wc.lpfnWndProc = pumpProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZolvaStubRuntime";
    RegisterClassW(&wc);
    wc.lpfnWndProc = viewProc;
    wc.lpszClassName = kViewClass;
    RegisterClassW(&wc);
    gPump = CreateWindowExW(0, L"ZolvaStubRuntime", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    loadScript();
    hookProgram();
  }
  log("Timing environment-ms=" + std::to_string(usSinceStart() / 1000));
  gCurrent = new Environment(++gGenerations);
  gEnvironments.push_back(gCurrent);
  gCurrent->requestedWhileFolderBusy = gFolderBusy;
  // Held until it has been called, as the runtime does: Microsoft's loader
  // releases its own reference as soon as the call returns.
  handler->AddRef();
  // The user closes the window instead of, or just before, the completion.
  const bool closeFirst = failureFor("close-before-environment") != S_OK;
  const bool closeInstead = failureFor("close-instead-of-environment") != S_OK;
  if (closeFirst || closeInstead) {
    gParent = programWindow();
    PostMessageW(gParent, WM_CLOSE, 0, 0);
  }
  if (!closeInstead) {
    PostMessageW(gPump, kEnvironmentReady, reinterpret_cast<WPARAM>(handler), reinterpret_cast<LPARAM>(gCurrent));
  }
  return S_OK;
}

// At the end of the process: every reference the program still holds. These
// are no calls, so they carry no thread or window marks.
void reportHeld() {
  for (const Tracked* o : trackedObjects()) {
    if (o->refs > o->internal) {
      standin::appendFile(standin::env(L"ZOLVA_STUB_LOG"),
                          "HELD " + o->name + " " + std::to_string(o->refs - o->internal) + "\n");
    }
  }
}

}  // namespace

void log(const std::string& line) {
  std::string text = line;
  // The stand-in's own narration (the page, its view, the program's message
  // boxes) is no call of the program's on the runtime.
  bool narration = false;
  for (const char* p : {"Page.", "View.", "Soak.", "MessageBox ", "Timing "}) narration |= line.rfind(p, 0) == 0;
  if (!narration && GetCurrentThreadId() != gAttachThread) text = "WRONG-THREAD " + text;
  if (!narration && gParent && !IsWindow(gParent)) text = "AFTER-DESTROY " + text;
  if (gQuiet && !isProblem(text)) return;
  standin::appendFile(standin::env(L"ZOLVA_STUB_LOG"), text + "\n");
}

void setQuiet(bool quiet) { gQuiet = quiet; }

int loadedFromDisk(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  int found = 0;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szModule, name) == 0) ++found;
  }
  CloseHandle(snapshot);
  return found;
}
HWND hostWindow() { return gParent; }
uint64_t scriptsRun() { return gScriptsRun; }
int generations() { return gGenerations; }

}  // namespace stub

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
  stub::log(std::string("CreateCoreWebView2EnvironmentWithOptions browser=") + standin::escapeUtf16(browserFolder) +
            " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)") +
            " from=" + (fromDisk ? "disk" : "memory"));
  if (!fromDisk)
    stub::log("Runtime.loaded-from-disk WebView2Loader.dll=" +
              std::to_string(stub::loadedFromDisk(L"WebView2Loader.dll")));
  return stub::startEnvironment(handler);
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
  stub::log("Runtime.CreateWebViewEnvironmentWithOptionsInternal fromVariable=" + std::to_string(fromVariable) +
            " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)"));
  return stub::startEnvironment(handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    stub::gAttachThread = GetCurrentThreadId();
    stub::log("Loader.attach");
  }
  if (reason == DLL_PROCESS_DETACH) stub::reportHeld();
  return TRUE;
}
