#include "page_bridge.hpp"

#include <cwchar>

#include "../core/call_record.hpp"
#include "../core/permissions.hpp"
#include "../core/product.hpp"
#include "endings.hpp"
#include "handles.hpp"
#include "standard_error.hpp"
#include "thread_messages.hpp"
#include "wide.hpp"

namespace zolva {

// The permission values the core decides with, as the runtime defines them.
static_assert(kPermissionClipboardRead == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ);
static_assert(kPermissionStateDefault == COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
static_assert(kPermissionStateAllow == COREWEBVIEW2_PERMISSION_STATE_ALLOW);

PageBridge::PageBridge()
    : messageHandler_(webview2::IID_ICoreWebView2WebMessageReceivedEventHandler, this, &handleWebMessage),
      permissionHandler_(webview2::IID_ICoreWebView2PermissionRequestedEventHandler, this, &handlePermissionRequest) {}

void PageBridge::prepare() {
  trustedOrigins_ = trustedOrigins({});
  threadId_ = GetCurrentThreadId();
}

void PageBridge::trustAddress(std::string_view address) { trustedOrigins_ = trustedOrigins(address); }

void PageBridge::attach(ICoreWebView2* webview) {
  webview_ = webview;
  EventRegistrationToken token;
  (void)webview->add_WebMessageReceived(&messageHandler_, &token);
  (void)webview->add_PermissionRequested(&permissionHandler_, &token);
}

void PageBridge::detach() {
  {
    const std::lock_guard lock(queueLock_);
    queue_.clear();
  }
  webview_ = nullptr;
}

void PageBridge::registerScript() {
  (void)webview_->AddScriptToExecuteOnDocumentCreated(toWide(kBridgeScript).c_str(), nullptr);
}

HRESULT PageBridge::handleWebMessage(void* context, ICoreWebView2* sender,
                                     ICoreWebView2WebMessageReceivedEventArgs* args) noexcept {
  auto* self = static_cast<PageBridge*>(context);
  // A web view that is no longer live (its browser process has exited, or the
  // window is gone) gets neither echo nor answer.
  if (!self->webview_) return S_OK;
  LPWSTR raw = nullptr;
  if (args) (void)args->TryGetWebMessageAsString(&raw);  // fails, leaving null, for non-strings
  const CoTaskMemString owned(raw);
  self->handleCall(raw ? fromWide(raw, std::wcslen(raw)) : std::string());
  // The echo carries the very text received. A message that was not a string
  // has none, so it gets no echo.
  ICoreWebView2* target = sender ? sender : self->webview_;
  if (raw) (void)target->PostWebMessageAsString(raw);
  return S_OK;
}

void PageBridge::handleCall(const std::string& text) {
  const CallRecordResult call = readCallRecord(text);
  if (!call.ok) {
    diagnostic("invalid RPC message: " + call.error);
    return;
  }
  // No native functions are offered: every call succeeds with null.
  queueAnswer([this, script = answerScript(call.record.id)] { runScript(script); });
}

void PageBridge::queueAnswer(std::function<void()> action) {
  {
    const std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(action));
  }
  // A lost notification is made up for by the next one, which drains all.
  (void)PostThreadMessageW(threadId_, kQueuedAnswers, 0, 0);
}

void PageBridge::runQueuedAnswers() {
  std::vector<std::function<void()>> pending;
  {
    const std::lock_guard lock(queueLock_);
    pending.swap(queue_);
  }
  for (auto& action : pending) action();
}

void PageBridge::runScript(std::string_view script) {
  if (containsNul(script)) fatal("script text holds a NUL character and can't be passed to the web view");
  if (webview_) (void)webview_->ExecuteScript(toWide(script).c_str(), nullptr);
}

HRESULT PageBridge::handlePermissionRequest(void* context, ICoreWebView2*,
                                            ICoreWebView2PermissionRequestedEventArgs* args) noexcept {
  auto* self = static_cast<PageBridge*>(context);
  if (!args) return S_OK;
  COREWEBVIEW2_PERMISSION_KIND kind;
  int state = kPermissionStateDefault;
  if (SUCCEEDED(args->get_PermissionKind(&kind))) {
    LPWSTR uri = nullptr;
    (void)args->get_Uri(&uri);
    const CoTaskMemString owned(uri);
    state = permissionState(kind, uri ? fromWide(uri, std::wcslen(uri)) : std::string(), self->trustedOrigins_);
  }
  (void)args->put_State(static_cast<COREWEBVIEW2_PERMISSION_STATE>(state));
  return S_OK;
}

}  // namespace zolva
