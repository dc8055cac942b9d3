#include "web_view_host.hpp"

#include <utility>

#include "../core/diagnostics.hpp"
#include "../core/process_failure.hpp"
#include "handles.hpp"
#include "loader/webview2_loader.hpp"
#include "prompts.hpp"
#include "standard_error.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

// Ends the process with "<what> <code>" unless the call succeeded; a success
// that handed over no object counts as E_POINTER.
void require(HRESULT result, const char* what) {
  if (FAILED(result)) fatal(std::string(what) + " " + hex08(static_cast<uint32_t>(result)));
}
HRESULT resultWith(HRESULT result, const void* object) { return SUCCEEDED(result) && !object ? E_POINTER : result; }
void require(HRESULT result, const char* what, const void* object) { require(resultWith(result, object), what); }

// The longest wait for a dead browser's processes to end before the web view
// is made again anyway.
constexpr UINT kBrowserExitWaitMs = 5'000;

// Runs the thread's messages until `done()` or, when given, the deadline on
// GetTickCount64. The window's close meanwhile ends the process with status 0:
// nothing is left to show, and neither the window nor a half-made web view
// may be touched again.
template <typename Done>
void pumpUntil(const bool& windowGone, Done done, std::optional<uint64_t> deadlineMs = std::nullopt) {
  MSG message;
  for (;;) {
    if (windowGone) ExitProcess(0);
    if (done()) return;
    DWORD timeout = INFINITE;
    if (deadlineMs) {
      const uint64_t now = GetTickCount64();
      if (now >= *deadlineMs) return;
      timeout = static_cast<DWORD>(*deadlineMs - now);
    }
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      (void)MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (message.message == WM_QUIT) ExitProcess(0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::string takeString(LPWSTR raw) {
  const CoTaskMemString owned(raw);
  return raw ? fromWide(raw) : std::string();
}

// What the runtime says beyond the kind, where it offers it.
std::optional<ProcessFailureDetails> failureDetails(ICoreWebView2ProcessFailedEventArgs* args) {
  Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
  if (FAILED(args->QueryInterface(webview2::IID_ICoreWebView2ProcessFailedEventArgs2,
                                  reinterpret_cast<void**>(args2.GetAddressOf())))) {
    return std::nullopt;
  }
  COREWEBVIEW2_PROCESS_FAILED_REASON reason;
  int exitCode;
  if (FAILED(args2->get_Reason(&reason)) || FAILED(args2->get_ExitCode(&exitCode))) return std::nullopt;
  ProcessFailureDetails details{static_cast<int>(reason), static_cast<uint32_t>(exitCode), {}, {}};
  LPWSTR text = nullptr;
  if (SUCCEEDED(args2->get_ProcessDescription(&text))) details.processDescription = takeString(text);
  Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs3> args3;
  text = nullptr;
  if (SUCCEEDED(args->QueryInterface(webview2::IID_ICoreWebView2ProcessFailedEventArgs3,
                                     reinterpret_cast<void**>(args3.GetAddressOf()))) &&
      SUCCEEDED(args3->get_FailureSourceModulePath(&text))) {
    details.modulePath = takeString(text);
  }
  return details;
}

}  // namespace

WebViewHost::WebViewHost(std::string userDataFolder, bool developerMode)
    : userDataFolder_(std::move(userDataFolder)),
      developerMode_(developerMode),
      environmentHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                          &environmentCompleted),
      controllerHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                         &controllerCompleted),
      processFailedHandler_(webview2::IID_ICoreWebView2ProcessFailedEventHandler, this, &processFailed),
      browserExitedHandler_(webview2::IID_ICoreWebView2BrowserProcessExitedEventHandler, this, &browserExited) {}

void WebViewHost::prepare() { bridge_.prepare(); }

bool WebViewHost::create(HWND window) {
  window_ = window;
  return build(std::nullopt);
}

bool WebViewHost::build(std::optional<uint64_t> oldBrowserFailedAt) {
  if (!createWebView(oldBrowserFailedAt)) return false;
  fit();
  writeSettings();
  return true;
}

bool WebViewHost::createWebView(std::optional<uint64_t> oldBrowserFailedAt) {
  const LoaderResult loader = findLoaderEntryPoint();
  if (!loader.createEnvironment) {
    diagnostic("Error calling Webview2Loader: " + loader.error);
    return false;
  }
  retry_ = oldBrowserFailedAt ? CreationRetry(*oldBrowserFailedAt) : CreationRetry{};
  for (;;) {
    retryPlan_.reset();
    // The failed attempt's browser has ended, or has been waited for long enough.
    failed_.release();
    const HRESULT result =
        loader.createEnvironment(nullptr, toWide(userDataFolder_).c_str(), nullptr, &environmentHandler_);
    if (result != S_OK) {
      diagnostic("Result: " + hex08(static_cast<uint32_t>(result)));
      return false;
    }
    // The runtime calls both completion handlers from within this wait.
    pumpUntil(windowGone_, [this] { return ready() || retryPlan_.has_value(); });
    if (ready()) break;
    waitToRetry(*retryPlan_);
  }
  bridge_.registerScript();
  return true;
}

// A failure that usually passes: the next attempt comes after a pause, and
// perhaps the end of a browser, in which the window stays responsive.
void WebViewHost::waitToRetry(const RetryPlan& plan) {
  pumpUntil(
      windowGone_, [] { return false; }, plan.notBeforeMs);
  const auto ended = [this, &plan] {
    switch (plan.awaits) {
      case RetryAwaits::OldBrowserEnd:
        return !dead_.environment || dead_.browserExited;
      case RetryAwaits::FailedBrowserEnd:
        return failed_.browserExited;
      case RetryAwaits::Nothing:
        break;
    }
    return true;
  };
  pumpUntil(windowGone_, ended, plan.notAfterMs);
}

void WebViewHost::creationFailed(CreationStep step, HRESULT result) {
  const std::string line = std::string(step == CreationStep::Environment ? "Creating environment failed with "
                                                                         : "Creating controller failed with ") +
                           hex08(static_cast<uint32_t>(result));
  const CreationFailure failure{
      .step = step,
      .code = static_cast<uint32_t>(result),
      .atMs = GetTickCount64(),
      .oldBrowserEnding = dead_.environment && dead_.reportsBrowserExit && !dead_.browserExited,
      .failedBrowserReportsEnd = building_.reportsBrowserExit,
  };
  const std::optional<RetryPlan> plan = retry_.retryAfter(failure);
  if (!plan) fatal(line);
  diagnostic(line);
  // Its environment stays referenced until the next attempt, so that its
  // browser's end can still be heard.
  failed_.swap(building_);
  retryPlan_ = plan;
}

HRESULT WebViewHost::environmentCompleted(void* context, HRESULT result, ICoreWebView2Environment* created) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  if (self->windowGone_) return S_OK;  // closed meanwhile: the creation wait ends the process
  if (const HRESULT failed = resultWith(result, created); FAILED(failed)) {
    self->creationFailed(CreationStep::Environment, failed);
    return S_OK;
  }
  self->building_.environment = created;
  self->watchBrowserExit(created);
  // A refused request would leave the creation wait without an end: treat it
  // like a failed completion.
  const HRESULT requested = created->CreateCoreWebView2Controller(self->window_, &self->controllerHandler_);
  if (FAILED(requested)) self->creationFailed(CreationStep::Controller, requested);
  return S_OK;
}

HRESULT WebViewHost::controllerCompleted(void* context, HRESULT result, ICoreWebView2Controller* created) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  if (self->windowGone_) return S_OK;
  if (const HRESULT failed = resultWith(result, created); FAILED(failed)) {
    self->creationFailed(CreationStep::Controller, failed);
    return S_OK;
  }
  Generation& next = self->building_;
  next.controller = created;
  const HRESULT got = created->get_CoreWebView2(next.webview.ReleaseAndGetAddressOf());
  require(got, "Creating controller failed with", next.webview.Get());
  self->live_.swap(next);
  self->bridge_.attach(self->live_.webview.Get());
  EventRegistrationToken token;
  (void)self->live_.webview->add_ProcessFailed(&self->processFailedHandler_, &token);
  // Only into a window that is still the active one: whoever switched to
  // another program meanwhile keeps the keyboard there.
  if (self->focusPending_ && GetActiveWindow() == self->window_) {
    (void)created->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  self->focusPending_ = false;
  return S_OK;
}

// The environment says when its browser's processes have all ended, which
// is when its user data folder is free for a new one. Older runtimes can't.
void WebViewHost::watchBrowserExit(ICoreWebView2Environment* environment) {
  Microsoft::WRL::ComPtr<ICoreWebView2Environment5> environment5;
  if (FAILED(environment->QueryInterface(webview2::IID_ICoreWebView2Environment5,
                                         reinterpret_cast<void**>(environment5.GetAddressOf())))) {
    return;
  }
  EventRegistrationToken token;
  building_.reportsBrowserExit = SUCCEEDED(environment5->add_BrowserProcessExited(&browserExitedHandler_, &token));
}

void WebViewHost::writeSettings() {
  Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
  const HRESULT got = live_.webview->get_Settings(settings.GetAddressOf());
  require(got, "ICoreWebView2::get_Settings failed with", settings.Get());
  require(settings->put_AreDefaultContextMenusEnabled(developerMode_),
          "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with");
  require(settings->put_AreDevToolsEnabled(developerMode_),
          "ICoreWebView2Settings::put_AreDevToolsEnabled failed with");
}

void WebViewHost::navigate(std::string_view address) {
  startAddress_ = address;
  bridge_.trustAddress(address);
  if (ready()) (void)live_.webview->Navigate(toWide(address).c_str());
}

void WebViewHost::fit() {
  RECT bounds = {};
  if (!live_.controller || !GetClientRect(window_, &bounds)) return;
  (void)live_.controller->put_Bounds(bounds);
}

void WebViewHost::focus() {
  if (live_.controller) {
    (void)live_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    focusPending_ = true;
  }
}

void WebViewHost::parentMoved() {
  if (live_.controller) (void)live_.controller->NotifyParentWindowPositionChanged();
}

HRESULT WebViewHost::processFailed(void* context, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (!args || FAILED(args->get_ProcessFailedKind(&kind))) {
    diagnostic(processFailureMessage(std::nullopt, std::nullopt));
    return S_OK;
  }
  diagnostic(processFailureMessage(static_cast<int>(kind), failureDetails(args)));
  // While a dead web view is being replaced, and once the window is gone,
  // late reports change nothing.
  if (!self->ready()) return S_OK;
  const uint64_t now = GetTickCount64();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      if (!self->browserRestarts_.allow(now)) fatal("Browser process keeps failing");
      // The web view is gone: its answers are dropped now, before a loop could
      // run them, nothing more is sent to it, and it is replaced once this
      // callback has returned and the old browser has ended.
      self->bridge_.detach();
      // A browser that failed before and has not ended yet keeps its environment.
      if (self->dead_.environment) self->unended_.push_back(self->dead_.environment);
      self->dead_.release();
      self->dead_.swap(self->live_);
      self->browserFailedAt_ = now;
      self->rebuildOnceBrowserGone();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      self->act(self->pageRecovery_.rendererExited(now));
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      self->act(self->pageRecovery_.unresponsive(now));
      break;
    default:  // the runtime recovers the others itself, or the user reloads
      break;
  }
  return S_OK;
}

void WebViewHost::act(PageAction action) {
  switch (action) {
    case PageAction::Reload:
      (void)live_.webview->Reload();
      break;
    case PageAction::Ask:
      (void)PostMessageW(window_, kAskAboutPage, 0, 0);
      break;
    case PageAction::Nothing:
      break;
  }
}

// Until the dead browser's processes have all ended, its user data folder is
// in use and a new environment on it may fail. The runtime raises
// BrowserProcessExited then, before or after its report of the exit; the
// environment stays referenced until then, as a released one raises nothing.
void WebViewHost::rebuildOnceBrowserGone() {
  if (!dead_.reportsBrowserExit || dead_.browserExited) {
    (void)PostMessageW(window_, kRebuildWebView, 0, 0);
  } else {
    (void)SetTimer(window_, kBrowserExitTimer, kBrowserExitWaitMs, nullptr);
  }
}

HRESULT WebViewHost::browserExited(void* context, ICoreWebView2Environment* sender,
                                   ICoreWebView2BrowserProcessExitedEventArgs*) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  if (self->windowGone_ || !sender) return S_OK;
  // The live browser's failure report follows; a creation's browser ended
  // before or after the attempt failed.
  for (Generation* g : {&self->live_, &self->building_, &self->failed_}) {
    if (sender == g->environment.Get()) g->browserExited = true;
  }
  if (sender == self->dead_.environment.Get() && !self->dead_.browserExited) {
    self->dead_.browserExited = true;
    // The rebuild starts now, or, begun already, lets the environment go.
    (void)PostMessageW(self->window_, kRebuildWebView, 0, 0);
  }
  return S_OK;
}

void WebViewHost::browserExitWaitOver() {
  (void)KillTimer(window_, kBrowserExitTimer);
  (void)PostMessageW(window_, kRebuildWebView, 0, 0);
}

void WebViewHost::rebuild() {
  if (windowGone_) return;
  if (!dead_.controller) {
    // Begun already: its browser has ended since, or the environment has gone.
    if (dead_.browserExited) dead_.release();
    return;
  }
  if (ready()) return;
  (void)KillTimer(window_, kBrowserExitTimer);
  (void)dead_.controller->Close();
  dead_.controller.Reset();
  dead_.webview.Reset();
  // A browser still ending holds the user data folder: the new environment
  // may have to wait for it, and only a referenced environment says when.
  if (!dead_.reportsBrowserExit || dead_.browserExited) dead_.release();
  focusPending_ = GetActiveWindow() == window_;
  if (!build(browserFailedAt_)) {
    showMissingRuntimeNotice();
    ExitProcess(0);
  }
  if (dead_.browserExited) dead_.release();
  navigate(startAddress_);
}

void WebViewHost::askAboutPage(std::string_view title) {
  if (windowGone_) return;
  const bool reload = askToReloadPage(window_, title);
  pageRecovery_.answered(reload, GetTickCount64());
  // The web view of this moment; during a rebuild there is none, and the new
  // one loads the page anyway; nor is there once the window is gone.
  if (reload && ready()) (void)live_.webview->Reload();
}

void WebViewHost::windowDestroyed() {
  windowGone_ = true;
  bridge_.detach();
  // No web view is live from now on, so nothing reaches the runtime's objects.
  kept_.swap(live_);
}

}  // namespace zolva
