#pragma once
// One web view's runtime objects. A browser-process exit kills all three;
// the next generation replaces them.
#include <windows.h>
// needs windows.h first
#include <wrl/client.h>

#include <utility>

#include "webview2.hpp"

namespace zolva {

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

}  // namespace zolva
