// A stand-in for Microsoft's WebView2 loader and runtime, for tests only:
// the loader's entry points, the message pump that delivers completions
// later, from the caller's own message loop, as the real runtime does, and
// the log of every call it receives (to the file named by ZOLVA_STUB_LOG).
// Its parts: the runtime's objects (stub_objects.hpp), the page script and
// its verbs (stub_page.cpp), the steps it fails and how it behaves
// otherwise (stub_settings.cpp), real input (stub_input.cpp), the program's
// user32 and kernel32 calls it watches (stub_hooks.cpp) and the all-day
// benchmark (stub_soak.cpp). The program letting go of an environment is
// logged ("Runtime.released"). Until a dead browser has exited, an
// environment requested on its user data folder completes with 0x8007139F,
// as the runtime's does.
#include "stub_runtime.hpp"

#include <tlhelp32.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "stub_objects.hpp"

namespace stub {

using namespace objects;

void logTiming(const std::string& name) { log("Timing " + name + "-ms=" + std::to_string(usSinceStart() / 1000)); }

namespace {

// The program's window, found among this thread's.
HWND programWindow() { return threadWindow(L"webview", false); }

// The user closes the window right after a failed completion.
void closeAfterFailure() {
  if (runtimeSetting("close-after-failure")) PostMessageW(programWindow(), WM_CLOSE, 0, 0);
}

LRESULT CALLBACK pumpProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kEnvironmentReady: {
      auto* environment = reinterpret_cast<Environment*>(lp);
      auto* handler = reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(wp);
      HRESULT hr = failureFor("environment");
      if (environment->requestedWhileFolderBusy) hr = kInvalidState;
      log("Deliver environment " + hex(static_cast<uint32_t>(hr)));
      environment->hold();  // the runtime's own, for the call
      handler->Invoke(hr, FAILED(hr) ? nullptr : environment);
      environment->unhold();
      handler->Release();
      if (FAILED(hr)) closeAfterFailure();
      return 0;
    }
    case kControllerReady: {
      auto* environment = reinterpret_cast<Environment*>(lp);
      const HRESULT hr = failureFor("controller");
      log("Deliver controller " + hex(static_cast<uint32_t>(hr)));
      Controller* controller = nullptr;
      if (SUCCEEDED(hr)) {
        controller = new Controller(environment->number, gParent);
        environment->controller = controller;
        controller->hold();
      }
      // The browser went away with the failed controller, and takes a while to end.
      const auto exitAfter =
          FAILED(hr) ? runtimeSetting("exit-after-controller-failure", environment->number) : std::nullopt;
      if (exitAfter) {
        environment->t.dead = true;
        gFolderBusy = true;
        SetTimer(gPump, kBrowserExitTimer, atoi(exitAfter->c_str()), nullptr);
      }
      environment->controllerHandler->Invoke(hr, controller);
      if (controller) controller->unhold();
      environment->controllerHandler->Release();
      if (FAILED(hr)) closeAfterFailure();
      return 0;
    }
    case WM_TIMER:
      KillTimer(hwnd, wp);
      if (wp == kTurnTimer) runTurn();
      if (wp == kBrowserExitTimer) {
        gFolderBusy = false;
        for (Environment* e : gEnvironments) {
          if (e->t.dead) e->raiseBrowserExited();
        }
      }
      if (wp > kSlowControllerTimers && wp - kSlowControllerTimers <= gEnvironments.size()) {
        PostMessageW(gPump, kControllerReady, 0,
                     reinterpret_cast<LPARAM>(gEnvironments[wp - kSlowControllerTimers - 1]));
      }
      return 0;
    case kNextTurn:
      runTurn();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Once per process: a second environment (a rebuilt web view) reuses the
// first one's pump and page script.
void startPump() {
  if (gPump) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = pumpProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZolvaStubRuntime";
  RegisterClassW(&wc);
  wc.lpfnWndProc = viewProc;
  wc.lpszClassName = kViewClass;
  RegisterClassW(&wc);
  gPump = CreateWindowExW(0, L"ZolvaStubRuntime", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  loadScript();
  hookProgram();
}

// Both entry points end here: the environment completes later, from the
// caller's message pump.
HRESULT startEnvironment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const HRESULT hr = failureFor("create");
  // The page script may start before any environment, for what happens while
  // the loader's calls are refused.
  if (runtimeSetting("script-at-environment", gGenerations + 1) && !gScriptStarted) {
    startPump();
    gScriptStarted = true;
    PostMessageW(gPump, kNextTurn, 0, 0);
  }
  if (hr != S_OK) return hr;
  // Like the runtime, insist on a single-threaded COM apartment on this thread.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (apartment == S_OK) {
    CoUninitialize();
    log("COM was not initialised on this thread");
    return CO_E_NOTINITIALIZED;
  }
  if (apartment == S_FALSE) CoUninitialize();  // balances this call only
  if (FAILED(apartment)) return apartment;
  startPump();
  log("Timing environment-ms=" + std::to_string(usSinceStart() / 1000));
  gCurrent = new Environment(++gGenerations);
  gEnvironments.push_back(gCurrent);
  gCurrent->requestedWhileFolderBusy = gFolderBusy;
  // Held until it has been called, as the runtime does: Microsoft's loader
  // releases its own reference as soon as the call returns.
  handler->AddRef();
  // The user closes the window instead of, or just before, the completion.
  const bool closeFirst = failureFor("close-before-environment") != S_OK;
  const bool closeInstead = failureFor("close-instead-of-environment") != S_OK;
  if (closeFirst || closeInstead) {
    gParent = programWindow();
    PostMessageW(gParent, WM_CLOSE, 0, 0);
  }
  // A runtime that never answers (its handler is held all the same).
  const bool never = failureFor("no-environment") != S_OK;
  if (!closeInstead && !never) {
    PostMessageW(gPump, kEnvironmentReady, reinterpret_cast<WPARAM>(handler), reinterpret_cast<LPARAM>(gCurrent));
  }
  return S_OK;
}

// At the end of the process: every reference the program still holds. These
// are no calls, so they carry no thread or window marks.
void reportHeld() {
  for (const Tracked* o : trackedObjects()) {
    if (o->refs > o->internal) {
      standin::appendFile(standin::env(L"ZOLVA_STUB_LOG"),
                          "HELD " + o->name + " " + std::to_string(o->refs - o->internal) + "\n");
    }
  }
}

}  // namespace

void log(const std::string& line) {
  std::string text = line;
  // The stand-in's own narration (the page, its view, the program's message
  // boxes) is no call of the program's on the runtime.
  bool narration = false;
  for (const char* p : {"Page.", "View.", "Soak.", "MessageBox ", "Timing "}) narration |= line.rfind(p, 0) == 0;
  if (!narration && GetCurrentThreadId() != gAttachThread) text = "WRONG-THREAD " + text;
  if (!narration && gParent && !IsWindow(gParent)) text = "AFTER-DESTROY " + text;
  if (gQuiet && !isProblem(text)) return;
  standin::appendFile(standin::env(L"ZOLVA_STUB_LOG"), text + "\n");
}

void setQuiet(bool quiet) { gQuiet = quiet; }

int loadedFromDisk(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  int found = 0;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szModule, name) == 0) ++found;
  }
  CloseHandle(snapshot);
  return found;
}
HWND hostWindow() { return gParent; }
uint64_t scriptsRun() { return gScriptsRun; }
int generations() { return gGenerations; }

}  // namespace stub

// The loader's entry, when this DLL stands in for WebView2Loader.dll.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Mapped from memory, this DLL is told it is the executable's file.
  wchar_t module[MAX_PATH] = L"";
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CreateCoreWebView2EnvironmentWithOptions), &self);
  const DWORD n = self ? GetModuleFileNameW(self, module, MAX_PATH) : 0;
  const bool fromDisk = n > 4 && lstrcmpiW(module + n - 4, L".dll") == 0;
  stub::log(std::string("CreateCoreWebView2EnvironmentWithOptions browser=") + standin::escapeUtf16(browserFolder) +
            " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)") +
            " from=" + (fromDisk ? "disk" : "memory"));
  if (!fromDisk)
    stub::log("Runtime.loaded-from-disk WebView2Loader.dll=" +
              std::to_string(stub::loadedFromDisk(L"WebView2Loader.dll")));
  return stub::startEnvironment(handler);
}

// The runtime's entry, when this DLL stands in for
// <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll and Microsoft's loader
// calls it. The loader frees this DLL as soon as the call returns, so it pins
// itself: the environment completes later.
// The version a new environment would use now: newer than the running one's.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  stub::log("GetAvailableCoreWebView2BrowserVersionString");
  *version = stub::objects::coTaskString(L"121.0.2277.83");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL, int fromVariable, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
  stub::log("Runtime.CreateWebViewEnvironmentWithOptionsInternal fromVariable=" + std::to_string(fromVariable) +
            " userDataFolder=" + standin::escapeUtf16(userDataFolder) + " options=" + (options ? "set" : "(null)"));
  return stub::startEnvironment(handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    stub::gAttachThread = GetCurrentThreadId();
    stub::log("Loader.attach");
  }
  if (reason == DLL_PROCESS_DETACH) stub::reportHeld();
  return TRUE;
}
