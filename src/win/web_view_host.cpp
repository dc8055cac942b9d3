#include "web_view_host.hpp"

#include <utility>

#include "../core/diagnostics.hpp"
#include "prompts.hpp"
#include "standard_error.hpp"
#include "webview2_loader.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

// Ends the process with "<what> <code>" unless the call succeeded; a success
// that handed over no object counts as E_POINTER.
void require(HRESULT result, const char* what) {
  if (FAILED(result)) fatal(std::string(what) + " " + hex08(static_cast<uint32_t>(result)));
}
void require(HRESULT result, const char* what, const void* object) {
  require(SUCCEEDED(result) && !object ? E_POINTER : result, what);
}

}  // namespace

WebViewHost::WebViewHost(std::string userDataFolder, bool developerMode)
    : userDataFolder_(std::move(userDataFolder)),
      developerMode_(developerMode),
      environmentHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, this,
                          &environmentCompleted),
      controllerHandler_(webview2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
                         &controllerCompleted),
      processFailedHandler_(webview2::IID_ICoreWebView2ProcessFailedEventHandler, this, &processFailed) {}

void WebViewHost::prepare() { bridge_.prepare(); }

bool WebViewHost::create(HWND window) {
  window_ = window;
  return build();
}

bool WebViewHost::build() {
  if (!createWebView()) return false;
  fit();
  writeSettings();
  return true;
}

bool WebViewHost::createWebView() {
  const LoaderResult loader = findLoaderEntryPoint();
  if (!loader.createEnvironment) {
    diagnostic("Error calling Webview2Loader: " + loader.error);
    return false;
  }
  const HRESULT result =
      loader.createEnvironment(nullptr, toWide(userDataFolder_).c_str(), nullptr, &environmentHandler_);
  if (result != S_OK) {
    diagnostic("Result: " + hex08(static_cast<uint32_t>(result)));
    return false;
  }
  // The runtime calls both completion handlers from within this wait. A
  // window closed meanwhile ends the process: nothing is left to show, and
  // neither the window nor a half-made web view may be touched again.
  MSG message;
  while (!ready()) {
    if (windowGone_ || GetMessageW(&message, nullptr, 0, 0) <= 0) ExitProcess(0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  bridge_.registerScript();
  return true;
}

HRESULT WebViewHost::environmentCompleted(void* context, HRESULT result, ICoreWebView2Environment* created) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  if (self->windowGone_) return S_OK;  // closed meanwhile: the creation wait ends the process
  require(result, "Creating environment failed with", created);
  self->building_.environment = created;
  // A refused request would leave the creation wait without an end: treat it
  // like a failed completion.
  require(created->CreateCoreWebView2Controller(self->window_, &self->controllerHandler_),
          "Creating controller failed with");
  return S_OK;
}

HRESULT WebViewHost::controllerCompleted(void* context, HRESULT result, ICoreWebView2Controller* created) noexcept {
  auto* self = static_cast<WebViewHost*>(context);
  if (self->windowGone_) return S_OK;
  require(result, "Creating controller failed with", created);
  Generation& next = self->building_;
  next.controller = created;
  const HRESULT got = created->get_CoreWebView2(next.webview.ReleaseAndGetAddressOf());
  require(got, "Creating controller failed with", next.webview.Get());
  self->live_.swap(next);
  self->bridge_.attach(self->live_.webview.Get());
  EventRegistrationToken token;
  (void)self->live_.webview->add_ProcessFailed(&self->processFailedHandler_, &token);
  if (self->focusPending_) (void)created->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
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
    diagnostic("Web view process failed: kind unknown");
    return S_OK;
  }
  diagnostic("Web view process failed: kind " + std::to_string(static_cast<int>(kind)));
  // While a dead web view is being replaced, and once the window is gone,
  // late reports change nothing.
  if (!self->ready()) return S_OK;
  const uint64_t now = GetTickCount64();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      if (!self->browserRestarts_.allow(now)) fatal("Browser process keeps failing");
      // The web view is gone: its answers are dropped now, before a loop could
      // run them, nothing more is sent to it, and it is replaced once this
      // callback has returned.
      self->bridge_.detach();
      self->dead_.swap(self->live_);
      (void)PostMessageW(self->window_, kRebuildWebView, 0, 0);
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

void WebViewHost::rebuild() {
  if (windowGone_ || ready() || !dead_.controller) return;
  (void)dead_.controller->Close();
  dead_.release();
  focusPending_ = GetActiveWindow() == window_;
  if (!build()) {
    showMissingRuntimeNotice();
    ExitProcess(0);
  }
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
