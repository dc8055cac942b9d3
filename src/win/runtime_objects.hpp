#pragma once
// One generation's runtime objects: its environment, controller and web view.
// A browser-process exit kills all three; the next generation's replace them.
#include <windows.h>
// needs windows.h first
#include <wrl/client.h>

#include "webview2.hpp"

namespace zolva {

struct RuntimeObjects {
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
  Microsoft::WRL::ComPtr<ICoreWebView2> webview;
};

}  // namespace zolva
