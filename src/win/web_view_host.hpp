#pragma once
// The web view inside the application window, from its creation to the end
// of the process. Its life is decided by WebViewLife (core/web_view_life.hpp):
// this turns what Windows and the runtime report into its events, and does
// what it answers, on the runtime's objects of each generation, the page
// bridge, the window's timers and messages, and the question's box.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "../core/web_view_life.hpp"
#include "com_handler.hpp"
#include "page_bridge.hpp"
#include "runtime_objects.hpp"
#include "webview2.hpp"

namespace zolva {

class WebViewHost {
 public:
  WebViewHost(std::string userDataFolder, bool developerMode, std::string title);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  PageBridge& bridge() { return bridge_; }
  // Before the window exists: the bridge's permission table and thread.
  void prepare();
  // Starts making the first web view in `window`; the runtime completes
  // each step from the thread's messages. The process ends when it can't be
  // made (the notice, or a failure's line) or the window is closed first.
  void create(HWND window);
  bool live() const { return life_.live().has_value(); }
  // The live web view loads `address`, and so does every rebuilt one.
  void navigate(std::string_view address);
  // The live web view covers the window's client area; hears that the
  // window moved.
  void fit();
  void parentMoved();

  // What the window hears, for the web view's life.
  void focusWanted() { feed(event(LifeEvent::Kind::FocusWanted)); }
  void deactivated() { feed(event(LifeEvent::Kind::Deactivated)); }
  void workArrived(UINT message, bool ownLoop);
  // The program's own loop has control again: work that other loops held
  // is posted again.
  void ownLoop();
  void timerFired(UINT_PTR id);
  void closeAsked() { feed(event(LifeEvent::Kind::CloseAsked)); }
  void sessionEnded() { feed(event(LifeEvent::Kind::SessionEnded)); }
  void windowDestroyed() { feed(event(LifeEvent::Kind::WindowDestroyed)); }

 private:
  static LifeEvent event(LifeEvent::Kind kind, Generation g = 0, uint32_t code = 0);
  void feed(LifeEvent e);
  void perform(const LifeAction& a);
  bool active() const { return GetActiveWindow() == window_; }
  // The generation these runtime objects belong to, or 0.
  Generation generationOf(const ICoreWebView2* webview) const;
  Generation generationOf(const ICoreWebView2Environment* environment) const;
  ICoreWebView2Controller* liveController() const;

  // The completion handlers of one generation's attempt: a late answer to
  // an attempt given up names its own generation, which the life ignores.
  struct Attempt {
    WebViewHost* host;
    Generation generation;
    ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>
        environmentHandler;
    ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
        controllerHandler;
    Attempt(WebViewHost* host, Generation g);
  };
  Attempt& attemptFor(Generation g);
  static HRESULT environmentCompleted(void* attempt, HRESULT result, ICoreWebView2Environment* environment) noexcept;
  static HRESULT controllerCompleted(void* attempt, HRESULT result, ICoreWebView2Controller* controller) noexcept;
  static HRESULT processFailed(void* self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;
  static HRESULT browserExited(void* self, ICoreWebView2Environment* sender,
                               ICoreWebView2BrowserProcessExitedEventArgs* args) noexcept;
  static HRESULT newRuntime(void* self, ICoreWebView2Environment* sender, IUnknown* args) noexcept;

  const std::wstring userDataFolder_;
  const bool developerMode_;
  const std::string title_;  // the question's caption
  HWND window_ = nullptr;
  std::string startAddress_;
  WebViewLife life_;
  // Each generation's objects, until the life lets them go; the window's
  // end leaves the rest to the process's.
  std::map<Generation, RuntimeObjects> objects_;
  Generation bridged_ = 0;  // the generation the page bridge is attached to
  PageBridge bridge_;

  // Every attempt's handlers, kept until the process ends: the runtime may
  // still call one that was given up.
  std::map<Generation, std::unique_ptr<Attempt>> attempts_;
  ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>
      processFailedHandler_;
  ComHandler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
             ICoreWebView2BrowserProcessExitedEventArgs*>
      browserExitedHandler_;
  ComHandler<ICoreWebView2NewBrowserVersionAvailableEventHandler, ICoreWebView2Environment*, IUnknown*>
      newRuntimeHandler_;
};

}  // namespace zolva
