#pragma once
// What the page sees of its host: the bridge script, the echo of its web
// messages, answers to its call records, and its permission requests.
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "com_handler.hpp"
#include "webview2.hpp"

namespace zolva {

class PageBridge {
 public:
  PageBridge();

  // Called at the start of window creation: the permission table's entry and
  // the thread that answers run on.
  void prepare();
  // The start address's origin may read the clipboard too.
  void trustAddress(std::string_view address);
  // Attaches handleWebMessage, then handlePermissionRequest, to the web view
  // that is live from now on.
  void attach(ICoreWebView2* webview);
  void registerScript();
  // The live web view is gone (its browser process exited, or the window was
  // destroyed): its queued answers are dropped, and nothing it sends is
  // handled or answered any more, so the queue only ever holds answers of the
  // web view that is live when they run.
  void detach();

  // Appends the action and posts kQueuedAnswers to the window's thread. Any thread.
  void queueAnswer(std::function<void()> action);
  // Runs every queued action in order, without holding the lock.
  void runQueuedAnswers();
  // Runs a script in the current document; a text with a NUL is fatal.
  void runScript(std::string_view script);

 private:
  static HRESULT handleWebMessage(void* self, ICoreWebView2* sender,
                                  ICoreWebView2WebMessageReceivedEventArgs* args) noexcept;
  static HRESULT handlePermissionRequest(void* self, ICoreWebView2* sender,
                                         ICoreWebView2PermissionRequestedEventArgs* args) noexcept;
  void handleCall(const std::string& text);

  ICoreWebView2* webview_ = nullptr;  // the live web view; its host holds the reference
  DWORD threadId_ = 0;
  std::vector<std::string> trustedOrigins_;
  std::mutex queueLock_;
  std::vector<std::function<void()>> queue_;
  ComHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>
      messageHandler_;
  ComHandler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>
      permissionHandler_;
};

}  // namespace zolva
