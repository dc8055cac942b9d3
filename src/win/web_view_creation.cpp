#include "web_view_creation.hpp"

#include <utility>

#include "../core/diagnostics.hpp"
#include "loader/webview2_loader.hpp"
#include "standard_error.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

// The codes the retry rule knows, as Windows defines them.
static_assert(kFolderInUse == static_cast<uint32_t>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_INVALID_STATE)));
static_assert(kBrowserNotStarted == static_cast<uint32_t>(CO_E_SERVER_EXEC_FAILURE));
static_assert(kRuntimeDisconnected == static_cast<uint32_t>(RPC_E_DISCONNECTED));
static_assert(kRuntimeTimedOut == static_cast<uint32_t>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_TIMEOUT)));

// A success that handed over no object counts as E_POINTER.
HRESULT resultWith(HRESULT result, const void* object) { return SUCCEEDED(result) && !object ? E_POINTER : result; }

std::string failureLine(const char* what, HRESULT result) {
  return std::string(what) + " " + hex08(static_cast<uint32_t>(result));
}

// Runs the thread's messages until `done()` or, when given, the deadline on
// GetTickCount64. False when the window was destroyed meanwhile, or the
// thread told to quit: neither the window nor a half-made web view may be
// touched again.
template <typename Done>
bool pumpUntil(const bool& windowGone, Done done, std::optional<uint64_t> deadlineMs = std::nullopt) {
  MSG message;
  for (;;) {
    if (windowGone) return false;
    if (done()) return true;
    DWORD timeout = INFINITE;
    if (deadlineMs) {
      const uint64_t now = GetTickCount64();
      if (now >= *deadlineMs) return true;
      timeout = static_cast<DWORD>(*deadlineMs - now);
    }
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      (void)MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

WebViewCreation::WebViewCreation(std::string userDataFolder, bool developerMode, PageBridge& bridge,
                                 ICoreWebView2BrowserProcessExitedEventHandler* browserExitHandler)
    : userDataFolder_(std::move(userDataFolder)),
      developerMode_(developerMode),
      bridge_(bridge),
      browserExitHandler_(browserExitHandler),
      environmentHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                          &environmentCompleted),
      controllerHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                         &controllerCompleted) {}

WebViewCreation::Result WebViewCreation::make(HWND window, const bool& windowGone, std::optional<OldBrowser> oldBrowser,
                                              std::function<void(Generation&)> adopt) {
  const LoaderResult loader = findLoaderEntryPoint();
  if (!loader.createEnvironment) {
    diagnostic("Error calling Webview2Loader: " + loader.error);
    return {Outcome::RuntimeMissing, {}};
  }
  window_ = window;
  windowGone_ = &windowGone;
  oldBrowser_ = std::move(oldBrowser);
  adopt_ = std::move(adopt);
  retry_ = oldBrowser_ ? CreationRetry(oldBrowser_->failedAtMs) : CreationRetry{};
  failure_.reset();
  const std::wstring dataFolder = toWide(userDataFolder_);
  Result result{Outcome::Ready, {}};
  for (;;) {
    retryPlan_.reset();
    // The failed attempt's browser has ended, or has been waited for long enough.
    failed_.release();
    const HRESULT requested = loader.createEnvironment(nullptr, dataFolder.c_str(), nullptr, &environmentHandler_);
    if (requested != S_OK) {
      diagnostic("Result: " + hex08(static_cast<uint32_t>(requested)));
      result = {Outcome::RuntimeMissing, {}};
      break;
    }
    // The runtime calls both completion handlers from within this wait.
    if (!pumpUntil(windowGone, [this] { return controller_ || retryPlan_ || failure_; })) {
      result = {Outcome::WindowClosed, {}};
      break;
    }
    if (retryPlan_) {
      if (waitToRetry(*retryPlan_)) continue;
      result = {Outcome::WindowClosed, {}};
      break;
    }
    if (!failure_) failure_ = finish();
    if (failure_) result = {Outcome::Failed, *failure_};
    break;
  }
  window_ = nullptr;
  controller_ = nullptr;
  webview_ = nullptr;
  adopt_ = nullptr;
  oldBrowser_.reset();
  return result;
}

// A failure that usually passes: the next attempt comes after a pause, and
// perhaps the end of a browser, in which the window stays responsive. False
// when the window was closed meanwhile.
bool WebViewCreation::waitToRetry(const RetryPlan& plan) {
  if (!pumpUntil(
          *windowGone_, [] { return false; }, plan.notBeforeMs)) {
    return false;
  }
  const auto ended = [this, &plan] {
    switch (plan.awaits) {
      case RetryAwaits::OldBrowserEnd:
        return !oldBrowser_->stillEnding();
      case RetryAwaits::FailedBrowserEnd:
        return failed_.browserExited;
      case RetryAwaits::Nothing:
        break;
    }
    return true;
  };
  return pumpUntil(*windowGone_, ended, plan.notAfterMs);
}

// The web view is the adopter's: what remains to be set on it.
std::optional<std::string> WebViewCreation::finish() {
  bridge_.registerScript();
  RECT bounds = {};
  if (GetClientRect(window_, &bounds)) (void)controller_->put_Bounds(bounds);
  Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = webview_->get_Settings(settings.GetAddressOf());
  result = resultWith(result, settings.Get());
  if (FAILED(result)) return failureLine("ICoreWebView2::get_Settings failed with", result);
  result = settings->put_AreDefaultContextMenusEnabled(developerMode_);
  if (FAILED(result))
    return failureLine("ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with", result);
  result = settings->put_AreDevToolsEnabled(developerMode_);
  if (FAILED(result)) return failureLine("ICoreWebView2Settings::put_AreDevToolsEnabled failed with", result);
  return std::nullopt;
}

void WebViewCreation::failed(CreationStep step, HRESULT result) {
  const std::string line = failureLine(
      step == CreationStep::Environment ? "Creating environment failed with" : "Creating controller failed with",
      result);
  const CreationFailure failure{
      .step = step,
      .code = static_cast<uint32_t>(result),
      .atMs = GetTickCount64(),
      .oldBrowserEnding = oldBrowser_ && oldBrowser_->stillEnding(),
      .failedBrowserReportsEnd = building_.reportsBrowserExit,
  };
  const std::optional<RetryPlan> plan = retry_.retryAfter(failure);
  if (!plan) {
    failure_ = line;
    return;
  }
  diagnostic(line);
  // Its environment stays referenced until the next attempt, so that its
  // browser's end can still be heard.
  failed_.swap(building_);
  retryPlan_ = plan;
}

void WebViewCreation::browserExited(ICoreWebView2Environment* sender) {
  for (Generation* g : {&building_, &failed_}) {
    if (sender && sender == g->environment.Get()) g->browserExited = true;
  }
}

HRESULT WebViewCreation::environmentCompleted(void* context, HRESULT result,
                                              ICoreWebView2Environment* created) noexcept {
  auto* self = static_cast<WebViewCreation*>(context);
  if (!self->underWay() || *self->windowGone_) return S_OK;  // closed meanwhile: the wait ends
  if (const HRESULT failed = resultWith(result, created); FAILED(failed)) {
    self->failed(CreationStep::Environment, failed);
    return S_OK;
  }
  self->building_.environment = created;
  self->watchBrowserExit(created);
  // A refused request would leave the creation wait without an end: treat it
  // like a failed completion.
  const HRESULT requested = created->CreateCoreWebView2Controller(self->window_, &self->controllerHandler_);
  if (FAILED(requested)) self->failed(CreationStep::Controller, requested);
  return S_OK;
}

HRESULT WebViewCreation::controllerCompleted(void* context, HRESULT result, ICoreWebView2Controller* created) noexcept {
  auto* self = static_cast<WebViewCreation*>(context);
  if (!self->underWay() || *self->windowGone_) return S_OK;
  if (const HRESULT failed = resultWith(result, created); FAILED(failed)) {
    self->failed(CreationStep::Controller, failed);
    return S_OK;
  }
  Generation& made = self->building_;
  made.controller = created;
  HRESULT got = created->get_CoreWebView2(made.webview.ReleaseAndGetAddressOf());
  got = resultWith(got, made.webview.Get());
  if (FAILED(got)) {
    self->failure_ = failureLine("Creating controller failed with", got);
    return S_OK;
  }
  self->controller_ = made.controller.Get();
  self->webview_ = made.webview.Get();
  self->adopt_(made);
  return S_OK;
}

// The environment says when its browser's processes have all ended, which
// is when its user data folder is free for a new one. Older runtimes can't.
void WebViewCreation::watchBrowserExit(ICoreWebView2Environment* environment) {
  Microsoft::WRL::ComPtr<ICoreWebView2Environment5> environment5;
  if (FAILED(environment->QueryInterface(webview2::IID_ICoreWebView2Environment5,
                                         reinterpret_cast<void**>(environment5.GetAddressOf())))) {
    return;
  }
  EventRegistrationToken token;
  building_.reportsBrowserExit = SUCCEEDED(environment5->add_BrowserProcessExited(browserExitHandler_, &token));
}

}  // namespace zolva
