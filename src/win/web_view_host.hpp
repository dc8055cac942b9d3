#pragma once
// The web view inside the application window, from its creation to the end
// of the process: the live generation of the runtime's objects, the page
// bridge on it, and recovery when the runtime's processes fail (a new web
// view once a failed browser has ended; a reload, or the user's choice, when
// the page crashes or stops responding).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/page_recovery.hpp"
#include "../core/restart_budget.hpp"
#include "com_handler.hpp"
#include "generation.hpp"
#include "page_bridge.hpp"
#include "thread_messages.hpp"
#include "web_view_creation.hpp"
#include "webview2.hpp"

namespace zolva {

class WebViewHost {
 public:
  // Browser-process exits allowed within a minute; one more ends the program.
  static constexpr int kBrowserRestarts = 3;
  static constexpr uint64_t kBrowserRestartWindowMs = 60'000;
  // The longest wait for a dead browser's processes to end before the web
  // view is made again anyway.
  static constexpr UINT kBrowserExitWaitMs = 5'000;

  WebViewHost(std::string userDataFolder, bool developerMode);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  PageBridge& bridge() { return bridge_; }
  // Before the window exists: the bridge's permission table and thread.
  void prepare();
  // Creates the web view in `window`. False when the loader can't be had or
  // refuses (the missing-runtime case). A failure that stands ends the
  // process with status 1, the window's close meanwhile with status 0.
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
  // made in its place; the program ends as after a first creation when that
  // fails. Posted once the dead browser's processes have ended; posted again
  // when they end after the rebuild began, to let their environment go.
  void rebuild();
  // kBrowserExitTimer: the dead browser has not said it ended; rebuild anyway.
  void browserExitWaitOver();
  // kAskAboutPage: asks the user whether to reload the page, in a message
  // box owned by the window and captioned `title`; unless the page it was
  // about has gone meanwhile (a browser exit withdraws the question, also
  // while its box is open).
  void askAboutPage(std::string_view title);
  // WM_DESTROY: the live web view is live no more; its objects are held,
  // untouched, until the process ends.
  void windowDestroyed();
  bool windowGone() const { return windowGone_; }

 private:
  bool ready() const { return live_.webview != nullptr; }
  // A creation that did not succeed ends the program, at start-up and in a
  // rebuild alike; false is the missing runtime, for the caller to say.
  bool made(const WebViewCreation::Result& result);
  void adopt(Generation& made);
  void act(PageAction action);
  void withdrawQuestion();
  void rebuildOnceBrowserGone();
  static HRESULT processFailed(void* self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;
  static HRESULT browserExited(void* self, ICoreWebView2Environment* sender,
                               ICoreWebView2BrowserProcessExitedEventArgs* args) noexcept;

  HWND window_ = nullptr;
  std::string startAddress_;  // the last address navigated to, for a rebuilt web view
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
  RestartBudget browserRestarts_{kBrowserRestarts, kBrowserRestartWindowMs};
  PageRecovery pageRecovery_;

  ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>
      processFailedHandler_;
  ComHandler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
             ICoreWebView2BrowserProcessExitedEventArgs*>
      browserExitedHandler_;
  WebViewCreation creation_;
};

}  // namespace zolva
