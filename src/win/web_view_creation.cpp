/*
 * Asks the runtime for an environment, puts a new web view into working order and registers for
 * the environment's two notices, that its browser has exited and that a newer runtime is there.
 * Calls that can't go through an environment use one loader, found at first need; the others use
 * the runtime objects handed in. Nothing is kept here about a web view, so the caller holds the
 * objects and handlers and orders the steps.
 */
#include "web_view_creation.hpp"

#include "../core/creation_retry.hpp"
#include "../core/diagnostics.hpp"
#include "handles.hpp"
#include "loader/webview2_loader.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

// The codes the retry rule knows, as Windows defines them.
static_assert(kFolderInUse == static_cast<uint32_t>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_INVALID_STATE)));
// HRESULT is signed, so the codes are cast to uint32_t for the comparison; ERROR_TIMEOUT is 1460,
// which gives 0x800705B4.
static_assert(kRuntimeTimedOut == static_cast<uint32_t>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_TIMEOUT)));
static_assert(kNoRuntime == static_cast<uint32_t>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_FILE_NOT_FOUND)));
static_assert(kAborted == static_cast<uint32_t>(E_ABORT));

// The loader, found once: it stays loaded until the process ends, and every
// attempt and the version query use the same one.
const LoaderResult& loader() {
  static const LoaderResult found = findLoaderEntryPoint();
  return found;
}

std::string failureLine(const char* what, HRESULT result) {
  return std::string(what) + " " + hex08(static_cast<uint32_t>(result));
}

}  // namespace

HRESULT requestEnvironment(const std::wstring& userDataFolder,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, std::string& line) {
  // The entry point is tested on its own: E_FAIL comes with a line, while a failure of the call
  // below comes back as a bare code with `line` untouched.
  if (!loader().createEnvironment) {
    line = "Error calling Webview2Loader: " + loader().error;
    return E_FAIL;
  }
  return loader().createEnvironment(nullptr, userDataFolder.c_str(), nullptr, handler);
}

std::string newRuntimeLine(ICoreWebView2Environment* environment) {
  const auto versionOf = [](HRESULT result, LPWSTR text) {
    // Takes the string over even when the call failed; the text is converted before `owned` goes
    // out of scope.
    const CoTaskMemString owned(text);
    return SUCCEEDED(result) && text ? fromWide(text) : std::string("unknown");
  };
  LPWSTR running = nullptr;
  const HRESULT asked = environment ? environment->get_BrowserVersionString(&running) : E_POINTER;
  const std::string now = versionOf(asked, running);
  LPWSTR available = nullptr;
  // A loader without this entry point gives E_NOTIMPL, and the line then says unknown for the new
  // version.
  const HRESULT found = loader().availableVersion ? loader().availableVersion(nullptr, &available) : E_NOTIMPL;
  const std::string next = versionOf(found, available);
  return "A new WebView2 Runtime version is available: " + next + " (running " + now +
         "); it is used from the next start";
}

bool watchBrowserExit(ICoreWebView2Environment* environment, ICoreWebView2BrowserProcessExitedEventHandler* handler) {
  Microsoft::WRL::ComPtr<ICoreWebView2Environment5> environment5;
  if (FAILED(environment->QueryInterface(webview2::IID_ICoreWebView2Environment5,
                                         reinterpret_cast<void**>(environment5.GetAddressOf())))) {
    return false;
  }
  EventRegistrationToken token;
  // The token is dropped, so the registration is never taken back here.
  return SUCCEEDED(environment5->add_BrowserProcessExited(handler, &token));
}

void watchRuntimeUpdates(ICoreWebView2Environment* environment,
                         ICoreWebView2NewBrowserVersionAvailableEventHandler* handler) {
  EventRegistrationToken token;
  (void)environment->add_NewBrowserVersionAvailable(handler, &token);
}

std::string setUp(const RuntimeObjects& made, HWND window, PageBridge& bridge, bool developerMode,
                  ICoreWebView2ProcessFailedEventHandler* failureHandler) {
  // This comes before every return, so the bridge is attached even when a later step fails and the
  // caller has to detach it.
  bridge.attach(made.webview.Get());
  EventRegistrationToken token;
  (void)made.webview->add_ProcessFailed(failureHandler, &token);
  bridge.registerScript();
  RECT bounds = {};
  if (GetClientRect(window, &bounds)) (void)made.controller->put_Bounds(bounds);
  Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = made.webview->get_Settings(settings.GetAddressOf());
  // A success without an object becomes E_POINTER here, so `settings` is never null below.
  result = resultWith(result, settings.Get());
  if (FAILED(result)) return failureLine("ICoreWebView2::get_Settings failed with", result);
  result = settings->put_AreDefaultContextMenusEnabled(developerMode);
  if (FAILED(result)) {
    return failureLine("ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with", result);
  }
  result = settings->put_AreDevToolsEnabled(developerMode);
  if (FAILED(result)) return failureLine("ICoreWebView2Settings::put_AreDevToolsEnabled failed with", result);
  return {};
}

}  // namespace zolva
