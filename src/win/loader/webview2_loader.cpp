#include "webview2_loader.hpp"

#include "../../core/diagnostics.hpp"
#include "../handles.hpp"
#include "../wide.hpp"
#include "loader_image.hpp"
#include "memory_module.hpp"
#include "own_module.hpp"

namespace zolva {

namespace {

constexpr char kEntryPoint[] = "CreateCoreWebView2EnvironmentWithOptions";
constexpr char kVersionQuery[] = "GetAvailableCoreWebView2BrowserVersionString";

std::string windowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const LocalString owned(text);
  std::string message = text ? fromWide(text, n) : std::string();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  std::string out = "error " + hex08(code);
  if (!message.empty()) out += ": " + message;
  return out;
}

// The built-in image is mapped at most once per process; later calls reuse
// the result, failure included.
const MemoryModule* imageModule(std::string& error) {
  static std::string imageError;
  static const MemoryModule* const mapped = []() -> const MemoryModule* {
    const std::span<const uint8_t> image = loaderImage();
    if (image.empty()) {
      imageError = "no loader image is built into this executable";
      return nullptr;
    }
    auto module = loadMemoryModule(image, L"WebView2Loader.dll", ownModuleReplacement);
    if (!module) imageError = module.error;
    return module ? *module.value : nullptr;
  }();
  error = imageError;
  return mapped;
}

template <typename Fn>
Fn fromImage(const MemoryModule* module, const char* name, std::string& error) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(module->procAddress(name, error))) : nullptr;
}

}  // namespace

LoaderResult findLoaderEntryPoint() {
  LoaderResult result;
  // Kept loaded for the life of the process. Only the executable's own folder
  // and the system folder are searched: a DLL planted in the current folder
  // or in a PATH folder must never run inside the program.
  std::string diskError;
  if (UniqueLibrary library{LoadLibraryExW(L"WebView2Loader", nullptr,
                                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)}) {
    result.createEnvironment = reinterpret_cast<webview2::CreateEnvironmentFn>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), kEntryPoint)));
    if (result.createEnvironment) {
      result.availableVersion = reinterpret_cast<webview2::AvailableVersionFn>(
          reinterpret_cast<void*>(GetProcAddress(library.get(), kVersionQuery)));
      (void)library.release();  // in use until the process ends
      return result;
    }
    // No loader after all: it goes (as `library` ends) before the built-in
    // one takes its place.
    diskError = windowsErrorText(GetLastError());
  } else {
    diskError = windowsErrorText(GetLastError());
  }
  std::string imageError;
  const MemoryModule* module = imageModule(imageError);
  result.createEnvironment = fromImage<webview2::CreateEnvironmentFn>(module, kEntryPoint, imageError);
  if (result.createEnvironment) {
    std::string unused;
    result.availableVersion = fromImage<webview2::AvailableVersionFn>(module, kVersionQuery, unused);
  }
  if (!result.createEnvironment) {
    result.error = "Unable to load WebView2Loader.dll from disk: " + diskError + " -- or from memory: " + imageError;
  }
  return result;
}

}  // namespace zolva
