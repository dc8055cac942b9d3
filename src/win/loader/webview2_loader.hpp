#pragma once
// Finding CreateCoreWebView2EnvironmentWithOptions: the WebView2Loader.dll on
// the DLL search path first, then the loader image built into the executable.
#include <string>

#include "../webview2.hpp"

namespace zolva {

struct LoaderResult {
  webview2::CreateEnvironmentFn createEnvironment = nullptr;
  webview2::AvailableVersionFn availableVersion = nullptr;  // from the same loader, when it has one
  std::string error;                                        // when createEnvironment is null
};

LoaderResult findLoaderEntryPoint();

}  // namespace zolva
