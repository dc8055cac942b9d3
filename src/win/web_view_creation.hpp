#pragma once
// The runtime's calls that make a web view and set it up, each a step that
// the web view's life (core/web_view_life.hpp) asks for: the environment
// from the loader, the controller from the environment (each completed later
// from the thread's messages), and the setup of a controller that came.
#include <windows.h>

#include <string>

#include "page_bridge.hpp"
#include "runtime_objects.hpp"
#include "webview2.hpp"

namespace zolva {

// The loader's call for a new environment on `userDataFolder`. 0 when it
// will complete; else the code, and `line` says what failed when the loader
// itself can't be had.
[[nodiscard]] HRESULT requestEnvironment(const std::wstring& userDataFolder,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
                                         std::string& line);
// Whether `environment` will say when its browser's processes have all ended,
// which is when its user data folder is free for a new one: `handler` hears
// it then. Older runtimes can't.
[[nodiscard]] bool watchBrowserExit(ICoreWebView2Environment* environment,
                                    ICoreWebView2BrowserProcessExitedEventHandler* handler);
// `handler` hears when a newer runtime is installed while `environment` runs.
void watchRuntimeUpdates(ICoreWebView2Environment* environment,
                         ICoreWebView2NewBrowserVersionAvailableEventHandler* handler);
// The line that says a newer runtime than `environment`'s is installed:
// the version a new environment would use, from the loader, and the running one.
[[nodiscard]] std::string newRuntimeLine(ICoreWebView2Environment* environment);
// A success that handed over no object counts as E_POINTER.
inline HRESULT resultWith(HRESULT result, const void* object) {
  return SUCCEEDED(result) && !object ? E_POINTER : result;
}
// The web view is made: the page bridge and `failureHandler` attached, the
// bridge's script registered, the window's client area as bounds, the
// settings written. The line of what failed, or empty.
[[nodiscard]] std::string setUp(const RuntimeObjects& made, HWND window, PageBridge& bridge, bool developerMode,
                                ICoreWebView2ProcessFailedEventHandler* failureHandler);

}  // namespace zolva
