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
    : processFailedHandler_(webview2::IID_ICoreWebView2ProcessFailedEventHandler, this, &processFailed),
      browserExitedHandler_(webview2::IID_ICoreWebView2BrowserProcessExitedEventHandler, this, &browserExited),
      creation_(std::move(userDataFolder), developerMode, bridge_, &browserExitedHandler_) {}

void WebViewHost::prepare() { bridge_.prepare(); }

bool WebViewHost::create(HWND window) {
  window_ = window;
  return made(creation_.make(window_, windowGone_, std::nullopt, [this](Generation& g) { adopt(g); }));
}

bool WebViewHost::made(const WebViewCreation::Result& result) {
  switch (result.outcome) {
    case WebViewCreation::Outcome::Ready:
      return true;
    case WebViewCreation::Outcome::RuntimeMissing:
      return false;
    case WebViewCreation::Outcome::Failed:
      fatal(result.failure);
    case WebViewCreation::Outcome::WindowClosed:
      // Nothing is left to show, and neither the window nor a half-made web
      // view may be touched again.
      ExitProcess(0);
  }
  return false;
}

// The controller has completed: the web view is live from now on.
void WebViewHost::adopt(Generation& made) {
  live_.swap(made);
  bridge_.attach(live_.webview.Get());
  EventRegistrationToken token;
  (void)live_.webview->add_ProcessFailed(&processFailedHandler_, &token);
  // Only into a window that is still the active one: whoever switched to
  // another program meanwhile keeps the keyboard there.
  if (focusPending_ && GetActiveWindow() == window_) {
    (void)live_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  focusPending_ = false;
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

HRESULT WebViewHost::processFailed(void* context, ICoreWebView2* sender,
                                   ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (!args || FAILED(args->get_ProcessFailedKind(&kind))) {
    diagnostic(processFailureMessage(std::nullopt, std::nullopt));
    return S_OK;
  }
  diagnostic(processFailureMessage(static_cast<int>(kind), failureDetails(args)));
  // Only the live web view's reports act: a late one from a web view closed
  // since (a rebuilt one's predecessor), or any once the window is gone,
  // changes nothing and counts toward nothing.
  if (!self->ready() || !sender || sender != self->live_.webview.Get()) return S_OK;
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
      // The page the question was about is gone: the new one is a fresh load.
      // (Its box closing activates the window, which must find no live view.)
      self->withdrawQuestion();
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
  // A creation's browser ended before or after its attempt failed.
  self->creation_.browserExited(sender);
  // The live browser's failure report follows.
  if (sender == self->live_.environment.Get()) self->live_.browserExited = true;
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
  (void)KillTimer(window_, kBrowserExitTimer);
  (void)dead_.controller->Close();
  dead_.controller.Reset();
  dead_.webview.Reset();
  // A browser still ending holds the user data folder: the new environment
  // may have to wait for it, and only a referenced environment says when.
  if (!dead_.reportsBrowserExit || dead_.browserExited) dead_.release();
  focusPending_ = GetActiveWindow() == window_;
  // Released above unless its end is still to be reported.
  const WebViewCreation::OldBrowser old{*browserFailedAt_,
                                        [this] { return dead_.environment && !dead_.browserExited; }};
  if (!made(creation_.make(window_, windowGone_, old, [this](Generation& g) { adopt(g); }))) {
    endWithMissingRuntimeNotice();
  }
  if (dead_.browserExited) dead_.release();
  navigate(startAddress_);
}

void WebViewHost::askAboutPage(std::string_view title) {
  // Withdrawn before it could be asked. (It runs only from the program's own
  // loop, so never while its box is open: a question still open is one not
  // yet asked.)
  if (windowGone_ || !pageRecovery_.questionOpen()) return;
  const PageAnswer answer = askToReloadPage(window_, title);
  if (answer == PageAnswer::Withdrawn) return;
  pageRecovery_.answered(answer == PageAnswer::Reload, GetTickCount64());
  // The web view of this moment; none once the window is gone.
  if (answer == PageAnswer::Reload && ready()) (void)live_.webview->Reload();
}

// The question, whether still to be asked or open, is about a page that is
// gone: it closes without an answer, and the minute of silence after a No
// does not start.
void WebViewHost::withdrawQuestion() {
  if (!pageRecovery_.questionOpen()) return;
  pageRecovery_.withdrawn();
  withdrawPageQuestion();
}

void WebViewHost::windowDestroyed() {
  windowGone_ = true;
  bridge_.detach();
  // No web view is live from now on, so nothing reaches the runtime's objects.
  kept_.swap(live_);
}

}  // namespace zolva
