#pragma once
// Making a web view in the window: the runtime's environment, then its
// controller, each completed later from the thread's messages; another
// attempt, from a new environment, where a failure usually passes
// (CreationRetry), with the window responsive meanwhile; then the page
// bridge's script, the bounds and the settings. It ends nothing itself: the
// caller decides how the program ends when no web view could be made.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "../core/creation_retry.hpp"
#include "com_handler.hpp"
#include "generation.hpp"
#include "page_bridge.hpp"
#include "webview2.hpp"

namespace zolva {

class WebViewCreation {
 public:
  // `browserExitHandler` is registered on every environment made, so that
  // its owner hears each browser's end, also after the hand-over.
  WebViewCreation(std::string userDataFolder, bool developerMode, PageBridge& bridge,
                  ICoreWebView2BrowserProcessExitedEventHandler* browserExitHandler);
  WebViewCreation(const WebViewCreation&) = delete;
  WebViewCreation& operator=(const WebViewCreation&) = delete;

  enum class Outcome {
    Ready,
    RuntimeMissing,  // the loader is missing or refused: its line is written
    Failed,          // a failure that stands: `failure` is its line, not yet written
    WindowClosed,    // the window was destroyed meanwhile
  };
  struct Result {
    Outcome outcome;
    std::string failure;
  };
  // The browser a rebuild replaces: when it failed, and whether it has yet to
  // report its end.
  struct OldBrowser {
    uint64_t failedAtMs;
    std::function<bool()> stillEnding;
  };

  // Makes a web view in `window`. Once the controller has completed, and
  // from within the runtime's call, `adopt` takes the generation; the script,
  // bounds and settings follow before this returns. `windowGone` is checked
  // between messages.
  [[nodiscard]] Result make(HWND window, const bool& windowGone, std::optional<OldBrowser> oldBrowser,
                            std::function<void(Generation&)> adopt);
  // BrowserProcessExited, for the environments of the attempts.
  void browserExited(ICoreWebView2Environment* sender);

 private:
  bool underWay() const { return window_ != nullptr; }
  [[nodiscard]] bool waitToRetry(const RetryPlan& plan);
  std::optional<std::string> finish();
  void failed(CreationStep step, HRESULT result);
  void watchBrowserExit(ICoreWebView2Environment* environment);
  static HRESULT environmentCompleted(void* self, HRESULT result, ICoreWebView2Environment* environment) noexcept;
  static HRESULT controllerCompleted(void* self, HRESULT result, ICoreWebView2Controller* controller) noexcept;

  const std::string userDataFolder_;
  const bool developerMode_;
  PageBridge& bridge_;
  ICoreWebView2BrowserProcessExitedEventHandler* const browserExitHandler_;

  // Of the creation under way.
  HWND window_ = nullptr;
  const bool* windowGone_ = nullptr;
  std::optional<OldBrowser> oldBrowser_;
  std::function<void(Generation&)> adopt_;
  CreationRetry retry_;
  Generation building_;  // while the runtime completes its steps
  Generation failed_;    // the last attempt's, until the next attempt starts
  // What was made, once handed over: the adopter holds the references.
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
  std::optional<RetryPlan> retryPlan_;  // the last attempt failed; the next one starts so
  std::optional<std::string> failure_;  // a failure that stands

  ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
      environmentHandler_;
  ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controllerHandler_;
};

}  // namespace zolva
