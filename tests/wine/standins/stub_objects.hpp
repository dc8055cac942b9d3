/*
 * Acts out a WebView2 runtime inside the test process and writes a log line for the calls it acts
 * on; the interface methods it does not act out answer E_NOTIMPL. An environment takes a
 * controller request, keeps the handler and leaves the completion to a message or timer on gPump;
 * the controller owns a web view and its child window, and the web view makes its settings on
 * first request. These share one generation number, which also selects that generation's
 * runtimeSetting values, while failureFor supplies injected results. Close marks the controller,
 * web view and settings, and usable then refuses further calls on them. The remaining state is in
 * inline globals, so the source files that include the header share one copy. Navigate, or a
 * controller request when so configured, posts the turn that starts the page script.
 */
#pragma once
// The stand-in runtime's objects and the state they share with its page
// script and its message pump (stub_runtime.cpp, stub_page.cpp): counted
// COM objects that behave as the runtime's do (every environment,
// controller and web view a new object with counted references; once the
// browser process has exited, or the controller is closed, calls on them
// fail with 0x8007139F and are logged as "DEAD-CALL"), the events'
// arguments, and the web view's child window.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fault_marks.hpp"
#include "stub_runtime.hpp"
#include "stub_settings.hpp"
#include "text_file.hpp"
#include "win/webview2.hpp"

namespace stub::objects {

using namespace zolva::webview2;

// The literal does not fit a signed 32-bit HRESULT, hence the cast. Its top bit is set, so the
// value is negative and FAILED() holds for it.
constexpr HRESULT kInvalidState = static_cast<HRESULT>(0x8007139F);  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

inline DWORD gAttachThread = 0;
inline HWND gPump = nullptr;
// The host window of the latest controller request. Navigate describes it in the log and focusName
// reports it as "frame".
inline HWND gParent = nullptr;
inline bool gQuiet = false;
inline std::vector<std::vector<std::string>> gTurns;
inline size_t gNextTurn = 0;
inline UINT gNextDelay = 0;   // set by "wait": the next turn comes after this many milliseconds
inline bool gPaused = false;  // the browser process "exited": no page events until the next Navigate
// Set by the first Navigate, or earlier by a controller request under "script-at-controller". Both
// places test it first, so the script's first turn is posted once.
inline bool gScriptStarted = false;
inline uint64_t gScriptsRun = 0;
inline bool gStartupShowApplied = false;

// Values from WM_USER up are private to a window class, so these have a meaning only for the
// window behind gPump.
constexpr UINT kEnvironmentReady = WM_USER + 1;
constexpr UINT kControllerReady = WM_USER + 2;
constexpr UINT kNextTurn = WM_USER + 3;
constexpr UINT_PTR kTurnTimer = 1;
constexpr UINT_PTR kBrowserExitTimer = 2;
// Environment#3 uses timer 103. The base keeps these ids clear of the two above, and adding the
// number lets several generations wait at once.
constexpr UINT_PTR kSlowControllerTimers = 100;  // + the environment's number

// The dead browser's processes are still ending: its user data folder is in use.
inline bool gFolderBusy = false;

// What quiet mode still writes: faults, held references and the soak's lines.
inline bool isProblem(const std::string& line) {
  for (const char* p : standin::kFaultMarks) {
    // rfind with position 0 can match only at the start, so this is a prefix test: a mark in the
    // middle of a line does not count.
    if (line.rfind(p, 0) == 0) return true;
  }
  return line.rfind("HELD", 0) == 0 || line.rfind("Soak.", 0) == 0;
}

// A copy the caller frees with CoTaskMemFree, as the runtime's strings are.
inline LPWSTR coTaskString(const std::wstring& text) {
  // The extra element is for the terminator: "abc" takes (3 + 1) * 2 = 8 bytes with Windows'
  // two-byte wchar_t. The copy below takes the terminator from c_str().
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Microseconds from the process's creation to now.
inline uint64_t usSinceStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  // A FILETIME is a 64-bit count of 100 ns ticks split into two halves. The high half is widened
  // before the shift, as shifting a 32-bit value by 32 is undefined.
  auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  // Ten ticks make one microsecond: a difference of 25,000 ticks gives 2,500.
  return (ticks(now) - ticks(created)) / 10;
}

inline std::string hex(uint64_t v) {
  char buf[32];
  // I64 is wsprintf's prefix for a 64-bit argument. At most 16 digits and the terminator are
  // written, which the buffer holds.
  wsprintfA(buf, "%I64x", v);
  return buf;
}

// Writes the corner and then the size, not the two corners: {10, 20, 110, 70} becomes
// "10,20,100x50".
inline std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// ---------------------------------------------------------------------------
// Reference counting

// Bookkeeping of one runtime object. `internal` counts the runtime's own
// references, the rest are the program's.
struct Tracked {
  std::string name;  // "WebView#2"
  // The total, with the internal ones included, so the program holds refs - internal. With refs 3
  // and internal 1, two references are the program's.
  long refs = 0;
  long internal = 0;
  // Set by Controller::Close on the controller, its web view and the settings, so that references
  // the program still holds to them are refused by usable.
  bool closed = false;       // its controller was closed
  bool dead = false;         // its browser process exited
  bool logsRelease = false;  // says when the program lets go of it
};

// Every generation object ever made; never freed, so that a call on one the
// program let go is caught rather than crashing.
inline std::vector<Tracked*>& trackedObjects() {
  // The entries are the addresses of the t members inside the objects, so an entry is valid only
  // as long as its object exists. Event arguments are short-lived and therefore stay out of the
  // list.
  static std::vector<Tracked*> all;
  return all;
}

// Supplies the IUnknown part for one COM interface I. The count starts at 0 and reaching 0 again
// deletes nothing. A new object needs hold() for its first reference, because AddRef on a count of
// 0 is reported as use after release.
template <typename I>
struct Counted : I {
  Tracked t;
  // Kept as a reference, so the id passed in must outlive the object; the global IID_ constants
  // do.
  const IID& iid;
  Counted(const IID& id, std::string name, bool track) : iid(id) {
    t.name = std::move(name);
    if (track) trackedObjects().push_back(&t);
  }
  // A copy would start with another object's counts although none of those references point to it,
  // and its t would be missing from trackedObjects.
  Counted(const Counted&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // Only IUnknown and the single id from the constructor are answered here. A class that also
    // offers newer interface versions overrides this, handles those ids itself and passes the rest
    // on.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // COM's rule is that a pointer handed out by QueryInterface carries a reference, which the
    // caller has to release.
    AddRef();
    *out = static_cast<I*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    // The call is reported but still counted, so the program runs on and the log shows what it
    // does next.
    if (t.refs == 0) log("USE-AFTER-RELEASE " + t.name + ".AddRef");
    return ++t.refs;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // The program may not eat into the runtime's own references. With refs 1 and internal 1, a
    // Release logs OVER-RELEASE and leaves the count at 1, so one surplus call does not upset
    // later checks.
    if (t.refs <= t.internal) {
      log("OVER-RELEASE " + t.name);
      return t.refs;
    }
    // Equality means that the program's last reference has gone, even though the runtime may still
    // hold its own: refs 2 with internal 1 drops to 1 and is logged.
    if (--t.refs == t.internal && t.logsRelease) log("Runtime.released " + t.name);
    return t.refs;
  }
  // Raises both counts, so the program's share stays the same. It does not go through AddRef and
  // can therefore give a new object its first reference without a report.
  void hold() {
    ++t.refs;
    ++t.internal;
  }
  // Undoes one hold(). It neither logs nor frees anything; what remains in refs afterwards
  // includes whatever the program still holds.
  void unhold() {
    --t.refs;
    --t.internal;
  }
  // S_OK when the object may be used; logs and refuses otherwise.
  HRESULT usable(const char* method) const {
    // The count is tested before the flags, so an object that was both released and closed is
    // reported as USE-AFTER-RELEASE, the more specific mistake, and not as DEAD-CALL.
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
  // Not tracked, because the object is destroyed after the event and the list would keep a
  // dangling address. The hold is the runtime's reference for the time of the Invoke; this-> is
  // needed to find a member of a base that depends on I.
  EventArgs(const IID& id, const char* name) : Counted<I>(id, name, false) { this->hold(); }
  ~EventArgs() {
    // With the runtime's own reference gone, any count left is the program's. A handler that took
    // one reference and kept it leaves refs at 2, then 1 here, and is logged as "refs=1".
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
    // A page can post something other than a string, and WebView2 answers this call with
    // E_INVALIDARG then. The out pointer is left untouched, so the handler has to look at the
    // result first.
    if (!isString) return E_INVALIDARG;
    *out = coTaskString(text);
    return S_OK;
  }
};

// Arguments of a permission request. The handler reads the address and the kind, and its answer
// through put_State is only logged, not stored, so the log line is where a test sees the decision.
struct PermissionArgs final : EventArgs<ICoreWebView2PermissionRequestedEventArgs> {
  PermissionArgs() : EventArgs(IID_ICoreWebView2PermissionRequestedEventArgs, "PermissionArgs") {}
  std::wstring uri;
  int kind = 0;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = coTaskString(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* k) override {
    // A negative kind makes the getter itself fail: with kind -1 the handler gets E_FAIL and no
    // value, which lets a script cover a request whose kind can't be read.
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
  // The id passed down is that of the first version, although the class implements the third. That
  // makes the base QueryInterface answer for the plain arguments whatever the two flags say.
  ProcessFailedArgs() : EventArgs(IID_ICoreWebView2ProcessFailedEventArgs, "ProcessFailedArgs") {}
  int kind = 0;
  bool offersArgs2 = false;
  bool offersArgs3 = false;
  int reason = 0;
  int exitCode = 0;
  std::wstring description;
  std::wstring modulePath;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // The flags are independent. With only offersArgs2 set, a query for Args3 falls through to the
    // base and gets E_NOINTERFACE. One pointer serves both ids because Args3 derives from Args2 in
    // a single line.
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

// Made on the stack by Environment::raiseBrowserExited. The exit kind is always the failed one, so
// a handler sees a crash and not an orderly shutdown.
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
  // Made by the web view's first successful get_Settings and given the web view's number, so the
  // names in the log can be matched up.
  explicit Settings(int n) : Counted(IID_ICoreWebView2Settings, "Settings#" + std::to_string(n), true) {
    hold();  // the web view's own
  }
  // The interface's methods are pure virtual, so each needs an override before the class can be
  // instantiated. A program that starts using one of these gets E_NOTIMPL until it is acted out
  // here.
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
    // S_OK is 0, so the condition is true only for a refusal, which is returned before anything is
    // logged as a normal call.
    if (const HRESULT hr = usable("put_AreDevToolsEnabled")) return hr;
    log("Settings.put_AreDevToolsEnabled " + std::to_string(v));
    // Asked after the log line, so a run in which this setting is made to fail still shows that
    // the program tried it and with which value.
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

// Declared ahead because WebView::Navigate calls it, while its body needs the complete Controller
// and Environment types defined further down.
inline std::string describeWindow(HWND hwnd);

// Receives the program's calls and keeps the handlers through which page events can be delivered.
// It is created by its controller, whose reference is the internal one taken in the constructor.
struct WebView final : Counted<ICoreWebView2> {
  explicit WebView(int n) : Counted(IID_ICoreWebView2, "WebView#" + std::to_string(n), true), number(n) {
    hold();  // its controller's
  }
  int number;
  // Null until the first successful get_Settings, which is why Controller::Close tests it before
  // marking it closed.
  Settings* settings = nullptr;
  // One slot for each kind of event, null until the program registers. The matching add method
  // takes a reference because the handler is used after that call has returned.
  ICoreWebView2WebMessageReceivedEventHandler* messageHandler = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* permissionHandler = nullptr;
  ICoreWebView2ProcessFailedEventHandler* processFailedHandler = nullptr;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override {
    if (const HRESULT hr = usable("get_Settings")) return hr;
    log("WebView.get_Settings");
    // An injected failure comes before the object is made, and the out pointer is cleared so that
    // the caller has nothing to release.
    const HRESULT hr = failureFor("get-settings");
    if (FAILED(hr)) {
      *s = nullptr;
      return hr;
    }
    if (!settings) settings = new Settings(number);
    // The caller's own reference, on top of the web view's hold. After the first call refs is 2
    // and internal 1; a second call returns the same object with refs 3.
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
    // Both flags change only after the test above has read their old values. A further Navigate on
    // a running page then posts nothing, which keeps two chains of turns from running side by
    // side.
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
    // The tokens are fixed for each event: 1 for messages, 2 for permission requests and 3 for
    // process failures on this web view.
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
    // The log tells whether a completion handler was passed, but the handler is not called and no
    // reference to it is taken. Code that waits for the completion would not go on.
    log("WebView.AddScriptToExecuteOnDocumentCreated " + standin::escapeUtf16(script) +
        (h ? " handler" : " nohandler"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override {
    if (const HRESULT hr = usable("ExecuteScript")) return hr;
    // Counts the calls that usable let through; refused ones have returned above.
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
    // The name carries the generation's number, so the log shows which web view was reloaded after
    // a browser was replaced.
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

// Window procedure of the view. It makes focus and typing visible to a test: a click takes the
// focus, a typed character is logged, and all else gets the default handling.
inline LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Asks dialog-style message loops to pass on the keys they would otherwise use for
      // navigation, such as Tab, the arrows and Enter.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_CHAR:
      log("View.char " + std::string(1, static_cast<char>(wp)));
      return 0;
    case WM_LBUTTONDOWN:
      // The default handling of a click does not move the keyboard focus, so a window that wants
      // it has to take it itself.
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Owns one web view with the same number and the child window that stands for it on screen. Bounds
// and focus calls act on that real window, so their effect can be observed through describeWindow
// and focusName.
struct Controller final : Counted<ICoreWebView2Controller> {
  Controller(int n, HWND parent)
      : Counted(IID_ICoreWebView2Controller, "Controller#" + std::to_string(n), true), webview(new WebView(n)) {
    // The class has to be registered before this, or CreateWindowExW returns null. The window
    // starts with no size and covers nothing until the program's first put_Bounds.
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
    // The rectangle holds edges while MoveWindow wants a size: {0, 30, 800, 600} becomes position
    // 0,30 with width 800 and height 570.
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
    // SetFocus works only for windows of the calling thread's message queue, so this belongs on
    // the thread that made the controller.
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
    // Only logged: a child window moves along with its parent, so the view needs no adjustment.
    log("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  // Works on a controller that is dead but not yet closed. Only when it is already closed or
  // released does usable decide, so a second Close logs a DEAD-CALL and returns kInvalidState.
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing is what the program must do after its browser process exited.
    if (t.closed || t.refs == 0) return usable("Close");
    log("Controller.Close");
    // The mark goes to the web view too, since the program may hold its own reference to it. The
    // environment is left unmarked, so it can still be asked for another controller.
    for (Tracked* o : {&t, &webview->t}) o->closed = true;
    if (webview->settings) webview->settings->t.closed = true;
    // The handle stays in the member but no longer names a window, and Windows may reuse its
    // value. Users of view have to check closed first, as describeWindow does.
    DestroyWindow(view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (const HRESULT hr = usable("get_CoreWebView2")) return hr;
    log("Controller.get_CoreWebView2");
    // The reference for the caller: a web view with only its controller's hold goes from refs 1 to
    // 2, and internal stays at 1.
    webview->AddRef();
    *out = webview;
    return S_OK;
  }
};

struct Environment;
// The newest environment, and with it the controller and web view that page
// events go to.
inline Environment* gCurrent = nullptr;
inline int gGenerations = 0;

inline std::vector<Environment*> gEnvironments;  // [n - 1] is Environment#n

// The root of a generation. It accepts the controller request and the browser exit handler, and
// keeps both handlers until the pump or the page script brings about the matching event.
struct Environment final : Counted<ICoreWebView2Environment5> {
  // The setting is read once, so what this environment offers does not change during its life.
  // Unset means offered, as an empty optional compares unequal to "0"; only the value "0"
  // withholds it.
  explicit Environment(int n)
      : Counted(IID_ICoreWebView2Environment, "Environment#" + std::to_string(n), true),
        number(n),
        offersEnvironment5(runtimeSetting("environment5", n) != "0") {
    // Logs the moment the program drops its last reference, so a test can check that an old
    // generation was let go and when.
    t.logsRelease = true;
  }
  int number;
  bool offersEnvironment5;
  bool requestedWhileFolderBusy = false;
  // Limits the exit event to one for each environment, however many paths report the end of its
  // browser.
  bool browserExitRaised = false;
  // Null until a controller has been made, so currentWebView and focusName test it before going
  // further.
  Controller* controller = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerHandler = nullptr;
  ICoreWebView2BrowserProcessExitedEventHandler* exitHandler = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Each version derives from the one before in a single line, so the same pointer is right for
    // all four ids.
    for (const IID* iid : {&IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                           &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5}) {
      if (!IsEqualIID(riid, *iid)) continue;
      // The four newer versions are withheld together. The break leads to the base, which knows
      // neither of these ids and answers E_NOINTERFACE, as an old runtime would.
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
    // Set before the handler runs, so a call that comes back here from inside the Invoke returns
    // at once.
    browserExitRaised = true;
    log("Runtime.BrowserProcessExited " + t.name);
    // The log line above is written even when no event follows, so a test of "never" can still see
    // when the browser ended.
    if (!exitHandler || runtimeSetting("exit-event", number) == "never") return;
    // Lives on the stack through the Invoke; its destructor then reports a reference that the
    // handler took and did not release.
    BrowserExitedArgs args;
    exitHandler->Invoke(this, &args);
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (const HRESULT hr = usable("CreateCoreWebView2Controller")) return hr;
    // Set before the failure check, so the window is known to Navigate and focusName even if this
    // request is refused.
    gParent = parent;
    log("Environment.CreateCoreWebView2Controller " + describeWindow(parent));
    const HRESULT hr = failureFor("controller-request");
    // A refusal is synchronous: the handler is not kept and no completion will come, so the
    // program has to act on the returned result.
    if (FAILED(hr)) return hr;
    // Done before returning, so the program finds its window in the start-up state when it
    // continues and when it later sets the bounds.
    applyStartupShowState(parent);
    handler->AddRef();  // held until it has been called
    controllerHandler = handler;
    // The user closes the window instead of, or just before, the completion.
    const bool closeFirst = failureFor("close-before-controller") != S_OK;
    const bool closeInstead = failureFor("close-before-ready") != S_OK;
    // Posted ahead of the completion message. If the window and the pump share a thread, messages
    // posted to it are taken in order, so the close is handled before kControllerReady.
    if (closeFirst || closeInstead) PostMessageW(parent, WM_CLOSE, 0, 0);
    if (runtimeSetting("other-program-during-controller", number)) launchOtherProgram();
    // The page script starts now, for what happens while the web view is made.
    if (runtimeSetting("script-at-controller", number) && !gScriptStarted) {
      // Marks the script as started, so that the program's first Navigate does not post a second
      // opening turn.
      gScriptStarted = true;
      PostMessageW(gPump, kNextTurn, 0, 0);
    }
    // With "close-before-ready" no completion is ever posted, though the request has succeeded;
    // the program must be able to shut down while it is still waiting.
    if (closeInstead) return S_OK;
    if (const auto slow = runtimeSetting("slow-controller", number)) {
      // The setting is a delay in milliseconds: "500" on Environment#2 starts timer 102 with an
      // interval of 500 ms.
      SetTimer(gPump, kSlowControllerTimers + number, atoi(slow->c_str()), nullptr);
    } else {
      // Going through the queue keeps the handler from being called inside this method. The raw
      // pointer in the message stays good because environments are not freed.
      PostMessageW(gPump, kControllerReady, 0, reinterpret_cast<LPARAM>(this));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    if (const HRESULT hr = usable("get_BrowserVersionString")) return hr;
    *version = coTaskString(L"120.0.2210.91");
    return S_OK;
  }
  // Raised by the page script's "newversion".
  ICoreWebView2NewBrowserVersionAvailableEventHandler* newVersionHandler = nullptr;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override {
    if (const HRESULT hr = usable("add_NewBrowserVersionAvailable")) return hr;
    log("Environment.add_NewBrowserVersionAvailable " + t.name);
    newVersionHandler = handler;
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

  // Windows applies the start-up show state of STARTUPINFO (a shortcut set
  // to run maximised or minimised) to a program's first ShowWindow; Wine does
  // not, so the stand-in does it before the program goes on.
  static void applyStartupShowState(HWND window) {
    if (gStartupShowApplied) return;
    // Set before the checks below, so the first request settles the matter even if nothing is
    // applied. A later generation then can't maximise or minimise a window the user has since
    // changed.
    gStartupShowApplied = true;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    const int show = si.wShowWindow;
    // wShowWindow has a meaning only with STARTF_USESHOWWINDOW. A window that is already maximised
    // or minimised is left as the program put it.
    if (!(si.dwFlags & STARTF_USESHOWWINDOW) || IsZoomed(window) || IsIconic(window)) return;
    // Only states that differ visibly from a normal window are applied. A shortcut set to run
    // maximised gives 3, which is logged as "Runtime.startup-show 3" and passed to ShowWindow.
    if (show != SW_SHOWMAXIMIZED && show != SW_SHOWMINIMIZED && show != SW_SHOWMINNOACTIVE && show != SW_MINIMIZE) {
      return;
    }
    log("Runtime.startup-show " + std::to_string(show));
    ShowWindow(window, show);
  }
};

// Null before the first environment and while its controller is still pending. The result may be
// closed or dead, so callers that care have to check t.
inline WebView* currentWebView() { return gCurrent && gCurrent->controller ? gCurrent->controller->webview : nullptr; }

// Puts the window's whole observable state on one log line for tests to compare. Handles appear as
// 1 or 0, since their values differ between runs and only their presence matters.
inline std::string describeWindow(HWND hwnd) {
  // The buffers and rectangles start out empty, so a call that fails on a window already gone
  // leaves blank or zero fields and not stray memory.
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
  // GetWindowPlacement requires the structure's size to be filled in beforehand. Its normal
  // rectangle is the restored one, so it tells where a maximised window will return to.
  placement.length = sizeof placement;
  GetWindowPlacement(hwnd, &placement);
  out << " zoomed=" << (IsZoomed(hwnd) ? 1 : 0) << " iconic=" << (IsIconic(hwnd) ? 1 : 0)
      << " normal=" << rectText(placement.rcNormalPosition);
  RECT view = {};
  const WebView* webview = currentWebView();
  // closed is tested before the handle is used, because Close destroys the window. Otherwise the
  // line ends up with "view=none".
  if (webview && !webview->t.closed && GetWindowRect(gCurrent->controller->view, &view)) {
    // Turns the two corners from screen into client coordinates of hwnd. A view at 100,130 on
    // screen in a window whose client area starts at 100,100 is reported at 0,30.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&view), 2);
    out << " view=" << rectText(view);
  } else {
    out << " view=none";
  }
  HDC screen = GetDC(nullptr);
  out << " dpi=" << GetDeviceCaps(screen, LOGPIXELSX);
  // A screen device context from GetDC has to be given back, or each described window would use
  // one up.
  ReleaseDC(nullptr, screen);
  return out.str();
}

// Where the keyboard focus of this thread is.
inline std::string focusName() {
  // GetFocus sees only the calling thread's windows, so "none" also covers focus that is in
  // another thread or program.
  const HWND focus = GetFocus();
  if (!focus) return "none";
  if (gCurrent && gCurrent->controller && focus == gCurrent->controller->view) return "view";
  if (focus == gParent) return "frame";
  wchar_t cls[64] = L"";
  // Climbs to the top-level window first, so that focus in a child control is reported under the
  // window it belongs to.
  GetClassNameW(GetAncestor(focus, GA_ROOT), cls, 64);
  return wcscmp(cls, L"ZolvaStubOther") == 0 ? "other" : "class=" + zolva::fromWide(cls, wcslen(cls));
}

// The first window of this thread with class `cls` (visible ones only, when
// asked), or null: other tests' programs show theirs on the same display.
inline HWND threadWindow(const wchar_t* cls, bool visibleOnly) {
  // Carries the arguments and the result through the callback's single LPARAM: a lambda has to be
  // without captures to convert to the function pointer Windows expects.
  struct Search {
    const wchar_t* cls;
    bool visibleOnly;
    HWND found;
  } search{cls, visibleOnly, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        // Holds 15 characters and the terminator, and longer class names arrive cut off. The name
        // searched for may thus have at most 15 characters; "ZolvaStubOther" has 14.
        wchar_t name[16] = L"";
        GetClassNameW(hwnd, name, 16);
        // TRUE goes on to the next window and FALSE below ends the enumeration, so the first match
        // wins and found stays null if there is none.
        if (wcscmp(name, s->cls) != 0 || (s->visibleOnly && !IsWindowVisible(hwnd))) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace stub::objects
