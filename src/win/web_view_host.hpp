#pragma once
// The web view inside the application window, from its creation to the end
// of the process: the runtime's environment, controller and web view of the
// live generation, the page bridge on it, and recovery when the runtime's
// processes fail (a new web view when the browser process exits; a reload,
// or the user's choice, when the page crashes or stops responding).
#include <windows.h>
// needs windows.h first
#include <wrl/client.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../core/creation_retry.hpp"
#include "../core/page_recovery.hpp"
#include "../core/restart_budget.hpp"
#include "com_handler.hpp"
#include "page_bridge.hpp"
#include "webview2.hpp"

namespace zolva {

// Posted to the window by the runtime's callbacks, so that the work runs from
// a message loop and never inside the runtime's own call.
inline constexpr UINT kRebuildWebView = WM_APP + 1;
inline constexpr UINT kAskAboutPage = WM_APP + 2;
// The window's timer that ends the wait for a dead browser's processes.
inline constexpr UINT_PTR kBrowserExitTimer = 1;

class WebViewHost {
 public:
  WebViewHost(std::string userDataFolder, bool developerMode);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  PageBridge& bridge() { return bridge_; }
  // Before the window exists: the bridge's permission table and thread.
  void prepare();
  // Creates the web view in `window`: environment, controller, handlers,
  // bridge script, bounds, settings. False when the loader can't be had or
  // refuses (the missing-runtime case). A failure the runtime reports later
  // is tried again when it usually passes (CreationRetry), and otherwise
  // ends the process; so does the window's close meanwhile, with status 0.
  [[nodiscard]] bool create(HWND window);
  // Has the live web view load the address; a rebuilt web view loads it too.
  void navigate(std::string_view address);
  // The web view covers the window's client area.
  void fit();
  // Keyboard focus into the page, or as soon as there is one if the window
  // is still active then.
  void focus();
  // The window lost the activation: a focus asked for earlier is not given.
  void deactivated() { focusPending_ = false; }
  void parentMoved();
  // kRebuildWebView: the dead web view is closed and let go, and a new one
  // made in its place. Ends the process as a first creation would when that
  // fails. Posted once the dead browser's processes have ended; posted again
  // when they end after the rebuild began, to let their environment go.
  void rebuild();
  // kBrowserExitTimer: the dead browser has not said it ended; rebuild anyway.
  void browserExitWaitOver();
  // kAskAboutPage: asks the user whether to reload the page, in a message
  // box owned by the window and captioned `title`.
  void askAboutPage(std::string_view title);
  // WM_DESTROY: the live web view is live no more; its objects are held,
  // untouched, until the process ends.
  void windowDestroyed();
  bool windowGone() const { return windowGone_; }

 private:
  // One web view's objects. A browser-process exit kills all three; the
  // next generation replaces them.
  struct Generation {
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
    Microsoft::WRL::ComPtr<ICoreWebView2> webview;
    bool reportsBrowserExit = false;  // the environment raises BrowserProcessExited
    bool browserExited = false;       // and has raised it
    // MinGW's ComPtr copies (and adds a reference) on move assignment, so
    // generations change hands by swapping.
    void swap(Generation& other) noexcept {
      environment.Swap(other.environment);
      controller.Swap(other.controller);
      webview.Swap(other.webview);
      std::swap(reportsBrowserExit, other.reportsBrowserExit);
      std::swap(browserExited, other.browserExited);
    }
    void release() noexcept {
      webview.Reset();
      controller.Reset();
      environment.Reset();
      reportsBrowserExit = browserExited = false;
    }
  };

  bool ready() const { return live_.webview != nullptr; }
  // `oldBrowserFailedAt`: a rebuild, after the browser failed then.
  bool build(std::optional<uint64_t> oldBrowserFailedAt);
  bool createWebView(std::optional<uint64_t> oldBrowserFailedAt);
  void waitToRetry(const RetryPlan& plan);
  void writeSettings();
  void act(PageAction action);
  void creationFailed(CreationStep step, HRESULT result);
  void watchBrowserExit(ICoreWebView2Environment* environment);
  void rebuildOnceBrowserGone();
  static HRESULT environmentCompleted(void* self, HRESULT result, ICoreWebView2Environment* environment) noexcept;
  static HRESULT controllerCompleted(void* self, HRESULT result, ICoreWebView2Controller* controller) noexcept;
  static HRESULT processFailed(void* self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;
  static HRESULT browserExited(void* self, ICoreWebView2Environment* sender,
                               ICoreWebView2BrowserProcessExitedEventArgs* args) noexcept;

  HWND window_ = nullptr;
  std::string userDataFolder_;
  bool developerMode_;
  std::string startAddress_;  // the last address navigated to, for a rebuilt web view
  Generation building_;       // while the runtime completes its steps
  Generation failed_;         // the last attempt's, until the next attempt starts
  Generation live_;           // held until the process ends, unless its browser process exits
  // Its browser process exited: the rebuild closes the controller and lets
  // the web view go, and the environment too once its browser has ended.
  Generation dead_;
  Generation kept_;  // the live one when the window was destroyed
  // The environments of dead generations replaced while their browser was
  // still ending: held until the process ends, as a released one raises
  // nothing more.
  std::vector<Microsoft::WRL::ComPtr<ICoreWebView2Environment>> unended_;
  std::optional<uint64_t> browserFailedAt_;  // when the dead generation's browser failed
  bool focusPending_ = false;
  bool windowGone_ = false;
  PageBridge bridge_;
  RestartBudget browserRestarts_{3, 60'000};
  PageRecovery pageRecovery_;
  CreationRetry retry_;                 // of the creation under way
  std::optional<RetryPlan> retryPlan_;  // its last attempt failed; the next one starts so

  ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
      environmentHandler_;
  ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controllerHandler_;
  ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>
      processFailedHandler_;
  ComHandler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
             ICoreWebView2BrowserProcessExitedEventArgs*>
      browserExitedHandler_;
};

}  // namespace zolva
