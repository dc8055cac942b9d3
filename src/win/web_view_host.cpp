/*
 * Turns window messages, timers and the runtime's callbacks into LifeEvents, and carries out the
 * LifeActions that come back. Events pass through feed: it stamps the event, gives it to life_ and
 * performs the answer in order, and an action with an outcome of its own feeds a further event
 * from inside perform. Runtime objects and completion handlers are kept in maps by generation, so
 * that a callback can be matched to the web view it belongs to. create has to set window_ before
 * the first event is fed, as the actions use it.
 */
#include "web_view_host.hpp"

#include <utility>

#include "../core/diagnostics.hpp"
#include "../core/process_failure.hpp"
#include "endings.hpp"
#include "handles.hpp"
#include "prompts.hpp"
#include "standard_error.hpp"
#include "thread_messages.hpp"
#include "web_view_creation.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

std::string takeString(LPWSTR raw) {
  const CoTaskMemString owned(raw);
  return raw ? fromWide(raw) : std::string();
}

// What the runtime says beyond the kind, where it offers it.
std::optional<ProcessFailureDetails> failureDetails(ICoreWebView2ProcessFailedEventArgs* args) {
  // Without this interface there is no reason or exit code, and the message is made from the kind
  // alone.
  Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
  if (FAILED(args->QueryInterface(webview2::IID_ICoreWebView2ProcessFailedEventArgs2,
                                  reinterpret_cast<void**>(args2.GetAddressOf())))) {
    return std::nullopt;
  }
  COREWEBVIEW2_PROCESS_FAILED_REASON reason;
  int exitCode;
  // Both values are uninitialized until their calls succeed, so one failure gives up all the
  // details.
  if (FAILED(args2->get_Reason(&reason)) || FAILED(args2->get_ExitCode(&exitCode))) return std::nullopt;
  // The exit code arrives as a signed int; -1073741819 becomes 0xC0000005, the form in which
  // Windows lists it.
  ProcessFailureDetails details{static_cast<int>(reason), static_cast<uint32_t>(exitCode), {}, {}};
  LPWSTR text = nullptr;
  if (SUCCEEDED(args2->get_ProcessDescription(&text))) details.processDescription = takeString(text);
  Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs3> args3;
  // The first string may have been handed to takeString, so the pointer is cleared before it is
  // used again.
  text = nullptr;
  if (SUCCEEDED(args->QueryInterface(webview2::IID_ICoreWebView2ProcessFailedEventArgs3,
                                     reinterpret_cast<void**>(args3.GetAddressOf()))) &&
      SUCCEEDED(args3->get_FailureSourceModulePath(&text))) {
    details.modulePath = takeString(text);
  }
  return details;
}

}  // namespace

namespace {

// workArrived maps these messages back, so a new Work needs a branch in both; without one it would
// be posted as kAskAboutPage.
UINT messageFor(Work w) {
  return w == Work::Rebuild ? kRebuildWebView : w == Work::Retry ? kRetryCreation : kAskAboutPage;
}
UINT_PTR timerFor(Timer t) {
  return t == Timer::ExitWait ? kBrowserExitTimer : t == Timer::Deadline ? kStepDeadlineTimer : kRetryPauseTimer;
}

}  // namespace

// The three handlers get `this` as their context and the static functions cast it back to
// WebViewHost*, so the host must stay at one address while the runtime can call them.
WebViewHost::WebViewHost(std::string userDataFolder, bool developerMode, std::string title)
    : userDataFolder_(toWide(userDataFolder)),
      developerMode_(developerMode),
      title_(std::move(title)),
      processFailedHandler_(webview2::IID_ICoreWebView2ProcessFailedEventHandler, this, &processFailed),
      browserExitedHandler_(webview2::IID_ICoreWebView2BrowserProcessExitedEventHandler, this, &browserExited),
      newRuntimeHandler_(webview2::IID_ICoreWebView2NewBrowserVersionAvailableEventHandler, this, &newRuntime) {}

// Here the context is the Attempt, not the host: the completion functions cast to Attempt* and
// read the host and generation from it.
WebViewHost::Attempt::Attempt(WebViewHost* h, Generation g)
    : host(h),
      generation(g),
      environmentHandler(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                         &environmentCompleted),
      controllerHandler(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                        &controllerCompleted) {}

WebViewHost::Attempt& WebViewHost::attemptFor(Generation g) {
  // operator[] leaves a null pointer for a new generation, filled below. The controller request
  // finds the Attempt that the environment request made, so both handlers of generation 1, say,
  // sit in one object.
  std::unique_ptr<Attempt>& attempt = attempts_[g];
  if (!attempt) attempt = std::make_unique<Attempt>(this, g);
  return *attempt;
}

void WebViewHost::prepare() { bridge_.prepare(); }

LifeEvent WebViewHost::event(LifeEvent::Kind kind, Generation g, uint32_t code) {
  LifeEvent e;
  e.kind = kind;
  e.generation = g;
  e.code = code;
  return e;
}

void WebViewHost::create(HWND window) {
  window_ = window;
  feed(event(LifeEvent::Kind::Start));
}

void WebViewHost::navigate(std::string_view address) {
  // Both are in place before the event is fed, because its actions may navigate at once and read
  // startAddress_.
  startAddress_ = address;
  bridge_.trustAddress(address);
  feed(event(LifeEvent::Kind::AddressGiven));
}

// Null when no generation is live, when it has no objects, or when its controller was reset by
// Close.
ICoreWebView2Controller* WebViewHost::liveController() const {
  const auto live = life_.live();
  const auto found = live ? objects_.find(*live) : objects_.end();
  return found == objects_.end() ? nullptr : found->second.controller.Get();
}

void WebViewHost::fit() {
  RECT bounds = {};
  ICoreWebView2Controller* controller = liveController();
  if (controller && GetClientRect(window_, &bounds)) (void)controller->put_Bounds(bounds);
}

void WebViewHost::parentMoved() {
  if (ICoreWebView2Controller* controller = liveController()) (void)controller->NotifyParentWindowPositionChanged();
}

void WebViewHost::workArrived(UINT message, bool ownLoop) {
  LifeEvent e = event(LifeEvent::Kind::WorkArrived);
  e.work = message == kRebuildWebView ? Work::Rebuild : message == kRetryCreation ? Work::Retry : Work::Ask;
  e.flag = ownLoop;
  e.active = active();
  feed(e);
}

void WebViewHost::ownLoop() {
  if (!life_.held().empty()) feed(event(LifeEvent::Kind::OwnLoop));
}

// The timer is stopped before its event is fed: the actions may set the same id again, and a later
// KillTimer would stop that new one. Other ids are ignored.
void WebViewHost::timerFired(UINT_PTR id) {
  if (id != kBrowserExitTimer && id != kRetryPauseTimer && id != kStepDeadlineTimer) return;
  (void)KillTimer(window_, id);  // each fires once
  LifeEvent e = event(LifeEvent::Kind::TimerFired);
  e.timer = id == kBrowserExitTimer ? Timer::ExitWait : id == kStepDeadlineTimer ? Timer::Deadline : Timer::RetryPause;
  feed(e);
}

Generation WebViewHost::generationOf(const ICoreWebView2* webview) const {
  for (const auto& [g, o] : objects_) {
    // The null test matters: an entry whose web view isn't made yet, or was reset by Close, also
    // holds null and would match a null sender.
    if (webview && o.webview.Get() == webview) return g;
  }
  return 0;
}

Generation WebViewHost::generationOf(const ICoreWebView2Environment* environment) const {
  for (const auto& [g, o] : objects_) {
    if (environment && o.environment.Get() == environment) return g;
  }
  return 0;
}

void WebViewHost::feed(LifeEvent e) {
  e.atMs = GetTickCount64();
  // The actions are performed depth first: when one feeds an event, that event's actions run
  // before the rest of this list.
  for (const LifeAction& a : life_.handle(e)) perform(a);
}

void WebViewHost::perform(const LifeAction& a) {
  using K = LifeAction::Kind;
  // The objects of the generation an action is about.
  RuntimeObjects* made = a.generation ? &objects_[a.generation] : nullptr;
  // `made` is null for generation 0, so the cases that use it count on an action that names a
  // generation. None of them touches it after feed, where a nested Release could have erased the
  // entry.
  switch (a.kind) {
    case K::RequestEnvironment: {
      LifeEvent e = event(LifeEvent::Kind::EnvironmentRequested, a.generation);
      e.code = static_cast<uint32_t>(
          requestEnvironment(userDataFolder_, &attemptFor(a.generation).environmentHandler, e.text));
      feed(e);
      break;
    }
    case K::RequestController: {
      // A refused request counts as a failed completion with its code.
      const HRESULT requested =
          made->environment->CreateCoreWebView2Controller(window_, &attemptFor(a.generation).controllerHandler);
      feed(event(LifeEvent::Kind::ControllerRequested, a.generation, static_cast<uint32_t>(requested)));
      break;
    }
    case K::SetUp: {
      // Set before setUp attaches the bridge, so that Detach finds it even when the setup fails
      // halfway.
      bridged_ = a.generation;
      LifeEvent e = event(LifeEvent::Kind::SetupFinished, a.generation);
      e.text = setUp(*made, window_, bridge_, developerMode_, &processFailedHandler_);
      e.active = active();
      feed(e);
      break;
    }
    // The life only names live web views here (its tests prove it); the
    // objects are checked all the same: a call through a missing one would crash.
    case K::Navigate:
      if (made->webview) (void)made->webview->Navigate(toWide(startAddress_).c_str());
      break;
    case K::Reload:
      if (made->webview) (void)made->webview->Reload();
      break;
    case K::Focus:
      if (made->controller) (void)made->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case K::Ask: {
      const PageAnswer answer = askToReloadPage(window_, title_, a.problem == PageProblem::Frame);
      LifeEvent e = event(LifeEvent::Kind::QuestionAnswered);
      e.answer = answer == PageAnswer::Reload ? Answer::Yes
                 : answer == PageAnswer::Wait ? Answer::No
                                              : Answer::Withdrawn;
      feed(e);
      break;
    }
    case K::Withdraw:
      withdrawPageQuestion();
      break;
    // Only the generation that holds the bridge may cut it: if 2 is attached, a Detach for 1
    // leaves it alone.
    case K::Detach:
      // Its answers are dropped now, before a loop could run them.
      if (bridged_ == a.generation) {
        bridge_.detach();
        bridged_ = 0;
      }
      break;
    case K::Close:
      if (made->controller) (void)made->controller->Close();
      // The environment stays in the entry until Release, so browserExited can still trace its
      // sender to this generation after the close.
      made->controller.Reset();
      made->webview.Reset();
      break;
    case K::Release:
      objects_.erase(a.generation);
      break;
    case K::Post:
      (void)PostMessageW(window_, messageFor(a.work), 0, 0);
      break;
    // With no callback the timer arrives as a window message, and setting an id that is already
    // running restarts it.
    case K::SetTimer:
      (void)SetTimer(window_, timerFor(a.timer), static_cast<UINT>(a.ms), nullptr);
      break;
    case K::KillTimer:
      (void)KillTimer(window_, timerFor(a.timer));
      break;
    case K::DestroyWindow:
      (void)DestroyWindow(window_);
      break;
    case K::WriteLine:
      diagnostic(a.text);
      break;
    case K::End:
      if (a.notice) endWithMissingRuntimeNotice();
      if (!a.text.empty()) fatal(a.text);
      endProcess(a.status);
  }
}

HRESULT WebViewHost::environmentCompleted(void* context, HRESULT result, ICoreWebView2Environment* created) noexcept {
  const auto* attempt = static_cast<Attempt*>(context);
  WebViewHost* self = attempt->host;
  const Generation g = attempt->generation;
  // Given up meanwhile (its deadline passed, or the window closed): the
  // object is not taken, and the runtime lets it go.
  if (self->life_.making() != g) return S_OK;
  LifeEvent e = event(LifeEvent::Kind::EnvironmentCompleted, g, static_cast<uint32_t>(resultWith(result, created)));
  if (SUCCEEDED(result) && created) {
    // Stored before the event is fed, since RequestController calls through this pointer without a
    // check and may run inside that feed.
    self->objects_[g].environment = created;
    e.flag = watchBrowserExit(created, &self->browserExitedHandler_);
    watchRuntimeUpdates(created, &self->newRuntimeHandler_);
  }
  self->feed(e);
  return S_OK;
}

HRESULT WebViewHost::controllerCompleted(void* context, HRESULT result, ICoreWebView2Controller* created) noexcept {
  const auto* attempt = static_cast<Attempt*>(context);
  WebViewHost* self = attempt->host;
  const Generation g = attempt->generation;
  if (self->life_.making() != g) return S_OK;
  HRESULT code = resultWith(result, created);
  if (SUCCEEDED(code)) {
    RuntimeObjects& made = self->objects_[g];
    // The controller is kept even if the web view can't be had below, so a Close for this
    // generation still reaches it.
    made.controller = created;
    const HRESULT got = created->get_CoreWebView2(made.webview.ReleaseAndGetAddressOf());
    code = resultWith(got, made.webview.Get());
  }
  self->feed(event(LifeEvent::Kind::ControllerCompleted, g, static_cast<uint32_t>(code)));
  return S_OK;
}

HRESULT WebViewHost::processFailed(void* context, ICoreWebView2* sender,
                                   ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  LifeEvent e = event(LifeEvent::Kind::ProcessFailed, self->generationOf(sender));
  if (!args || FAILED(args->get_ProcessFailedKind(&kind))) {
    e.code = 0xFFFFFFFF;  // a kind that acts on nothing
    e.text = processFailureMessage(std::nullopt, std::nullopt);
  } else {
    e.code = static_cast<uint32_t>(kind);
    e.text = processFailureMessage(static_cast<int>(kind), failureDetails(args));
  }
  self->feed(e);
  return S_OK;
}

HRESULT WebViewHost::browserExited(void* context, ICoreWebView2Environment* sender,
                                   ICoreWebView2BrowserProcessExitedEventArgs*) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  // A sender with no entry, such as a released environment, is dropped here and never reaches the
  // life.
  if (const Generation g = self->generationOf(sender)) self->feed(event(LifeEvent::Kind::BrowserExited, g));
  return S_OK;
}

HRESULT WebViewHost::newRuntime(void* context, ICoreWebView2Environment* sender, IUnknown*) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  LifeEvent e = event(LifeEvent::Kind::RuntimeUpdated, self->generationOf(sender));
  e.text = newRuntimeLine(sender);
  self->feed(e);
  return S_OK;
}

}  // namespace zolva
