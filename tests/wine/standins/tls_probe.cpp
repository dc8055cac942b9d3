// Maps a DLL from memory with the program's own loader and reports what it
// does, one "name=value" line each, to RESULTFILE:
//   tls_probe.exe DLL RESULTFILE
//       tls_image.dll's thread-local data and its questions about itself, on
//       the loading thread, on a thread started before the mapping and on two
//       started after it
//   tls_probe.exe relocated DLL RESULTFILE
//       Microsoft's WebView2Loader.dll with its preferred base taken first,
//       and what two exports answer
//   tls_probe.exe version DLL RUNTIME RESULTFILE
//       Microsoft's loader asked for the version of the runtime in folder
//       RUNTIME on a thread started before the mapping, then on the loading thread
//   tls_probe.exe map DLL RESULTFILE
//       where the image went, or why it was refused
//   tls_probe.exe own DLL RESULTFILE
//       tls_image.dll's own-module answers, loaded by Windows, then mapped
//   tls_probe.exe refuse DLL RESULTFILE
//       tls_image.dll refusing to attach, mapped, then loaded by Windows
//   tls_probe.exe churn DLL RESULTFILE
//       tls_image.dll's thread-local data, mapped while 200 threads end, on
//       the loading thread, a thread started before, a thread the process
//       can't open, and one started after
//   tls_probe.exe entries disk|memory DLL [exit-on-thread|thread-at-attach] RESULTFILE
//       tls_image.dll loaded by Windows or mapped (starting a thread in its
//       DllMain), a thread started and ended, then the process ends (from
//       the main thread, or from another one): the DLL logs its entry-point
//       calls to RESULTFILE
//   tls_probe.exe halfway BROKEN GOOD RESULTFILE
//       BROKEN (an import that can't be bound) mapped 20 times, then GOOD
//       (tls_image.dll): what failed, whether memory stayed reserved, and
//       GOOD's thread-local data on the loading thread and a new one
//   tls_probe.exe raise main|tls DLL RESULTFILE
//       tls_image.dll raising while it attaches, mapped, then loaded by Windows
//   tls_probe.exe raise-at-detach disk|memory RAISING TLSDLL RESULTFILE
//       raising_image.dll raising at a thread's end, then threads that start
//       and end, tls_image.dll loaded after it, and the heap checked
//   tls_probe.exe fault disk|memory FAULT DLL RESULTFILE
//       tls_image.dll loaded by Windows or mapped, told to fault
//       (ZOLVA_TEST_FAULT=FAULT): what the probe's own later TLS callback
//       and a thread_local destructor heard of a thread that starts and ends;
//       then the process ends as usual
//   tls_probe.exe nested disk|memory accept|refuse DLL INNER RESULTFILE
//       tls_image.dll loading INNER (inner_image.dll) from its DllMain, in
//       the same way, INNER attaching or refusing: what tls_image.dll then
//       knows of itself, and its entry points' calls, the process's end
//       included, in RESULTFILE.entries
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "text_file.hpp"
#include "win/loader/memory_module.hpp"
#include "win/loader/own_module.hpp"

bool ownTlsIntact();

namespace {

std::string utf8(const wchar_t* text) { return zolva::fromWide(text, wcslen(text)); }

// A thread that exists before the mapping and runs one job after it.
class EarlyThread {
 public:
  explicit EarlyThread(SECURITY_ATTRIBUTES* security = nullptr) {
    thread_ = CreateThread(security, 0, body, this, 0, nullptr);
    WaitForSingleObject(started_, INFINITE);
  }
  DWORD id() const { return GetThreadId(thread_); }
  std::string run(std::function<std::string()> job) {
    job_ = std::move(job);
    SetEvent(go_);
    WaitForSingleObject(thread_, INFINITE);
    return result_;
  }

 private:
  static DWORD WINAPI body(LPVOID context) {
    auto* self = static_cast<EarlyThread*>(context);
    SetEvent(self->started_);
    WaitForSingleObject(self->go_, INFINITE);
    self->result_ = self->job_();
    return 0;
  }
  HANDLE started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread_ = nullptr;
  std::function<std::string()> job_;
  std::string result_;
};

zolva::pe::Expected<const zolva::MemoryModule*> map(const std::string& bytes, const wchar_t* name,
                                                    zolva::ImportBinder bind = zolva::ownModuleReplacement) {
  return zolva::loadMemoryModule(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), name, bind);
}

template <typename F>
F exported(const zolva::MemoryModule* m, const char* name) {
  std::string error;
  return reinterpret_cast<F>(reinterpret_cast<void*>(m->procAddress(name, error)));
}

std::string hex(uint64_t v) {
  char text[32];
  wsprintfA(text, "0x%I64x", v);
  return text;
}

uint64_t preferredBase(const std::string& bytes) {
  const auto layout = zolva::pe::readLayout(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return layout ? layout.value->imageBase : 0;
}

using Bump = int (*)();
Bump bump = nullptr;

std::string twoBumps() {
  const int first = bump();
  const int second = bump();
  return std::to_string(first) + "," + std::to_string(second) + (ownTlsIntact() ? " own-intact" : " own-changed");
}

// twoBumps on a thread started for it, which then ends.
std::string twoBumpsOnANewThread() {
  std::string result;
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID out) -> DWORD {
        *static_cast<std::string*>(out) = twoBumps();
        return 0;
      },
      &result, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return result;
}

std::string threadLocals(const std::string& bytes) {
  const bool intactBefore = ownTlsIntact();
  EarlyThread early;
  auto module = map(bytes, L"tls_image.dll");
  if (!module) return "error=" + module.error + "\n";
  const zolva::MemoryModule* m = *module.value;
  bump = exported<Bump>(m, "bump");
  const auto selfCheck = exported<int (*)()>(m, "selfCheck");
  const auto events = exported<LONG (*)(LONG*)>(m, "threadEvents");
  std::string report = std::string("own-before=") + (intactBefore ? "intact" : "changed") + "\n";
  report += "loading-thread=" + twoBumps() + "\n";
  report += "early-thread=" + early.run(twoBumps) + "\n";
  for (const char* name : {"thread-1", "thread-2"}) report += std::string(name) + "=" + twoBumpsOnANewThread() + "\n";
  report += "loading-thread-again=" + twoBumps() + "\n";
  report += "self-check=" + std::to_string(selfCheck()) + "\n";
  LONG detaches = 0;
  const LONG attaches = events(&detaches);
  report += "thread-events=" + std::to_string(attaches >= 2 && detaches >= 2 ? 1 : 0) + "\n";
  return report;
}

// Threads that end while an image is being mapped: released as its imports
// are bound, they run their exit while its thread-local data is handed out.
HANDLE endThreads = nullptr;

FARPROC endThreadsWhileBinding(std::string_view function) noexcept {
  if (endThreads && SetEvent(endThreads)) {
    endThreads = nullptr;
    Sleep(1);
  }
  return zolva::ownModuleReplacement(function);
}

std::string mappedWhileThreadsEnd(const std::string& bytes) {
  constexpr int kEnding = 200;
  endThreads = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> ending;
  for (int i = 0; i < kEnding; ++i) {
    ending.push_back(CreateThread(
        nullptr, 0,
        [](LPVOID go) -> DWORD {
          WaitForSingleObject(go, INFINITE);
          return 0;
        },
        endThreads, 0, nullptr));
  }
  // A thread whose empty DACL lets nobody open it, the process included.
  SECURITY_DESCRIPTOR descriptor;
  ACL emptyAcl;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE);
  SECURITY_ATTRIBUTES locked = {sizeof locked, &descriptor, FALSE};
  EarlyThread closed(&locked);
  EarlyThread early;
  const HANDLE opened = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, closed.id());
  const std::string openable = opened ? "yes" : "no";
  if (opened) CloseHandle(opened);
  auto module = map(bytes, L"tls_image.dll", endThreadsWhileBinding);
  if (!module) return "error=" + module.error + "\n";
  bump = exported<Bump>(*module.value, "bump");
  std::string report = "loading-thread=" + twoBumps() + "\n";
  report += "early-thread=" + early.run(twoBumps) + "\n";
  report += "locked-thread=" + closed.run(twoBumps) + " openable=" + openable + "\n";
  const std::string later = twoBumpsOnANewThread();
  report += "later-thread=" + later + "\n";
  for (const HANDLE t : ending) WaitForSingleObject(t, INFINITE);
  return report;
}

// The DLL writes to `log` itself, the process's end included.
void entryPoints(const std::wstring& how, const std::string& bytes, const wchar_t* path, const wchar_t* log,
                 bool exitOnThread) {
  SetEnvironmentVariableW(L"ZOLVA_TEST_ENTRY_LOG", log);
  using Wait = void (*)();
  Wait waitForAttachThread = nullptr;
  if (how == L"disk") {
    const HMODULE loaded = LoadLibraryW(path);
    if (!loaded) return;
    waitForAttachThread =
        reinterpret_cast<Wait>(reinterpret_cast<void*>(GetProcAddress(loaded, "waitForAttachThread")));
  } else {
    auto module = map(bytes, L"tls_image.dll");
    if (!module) return;
    waitForAttachThread = exported<Wait>(*module.value, "waitForAttachThread");
  }
  waitForAttachThread();  // a thread the DLL started at attach has ended
  const HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  if (!exitOnThread) return;
  const HANDLE exiting = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { ExitProcess(0); }, nullptr, 0, nullptr);
  WaitForSingleObject(exiting, INFINITE);
}

// Loads DLL from disk or maps it: null on failure.
const void* loadEither(const std::wstring& how, const wchar_t* path, const wchar_t* name) {
  if (how == L"disk") return LoadLibraryW(path);
  auto module = map(standin::readFile(utf8(path)), name);
  return module ? *module.value : nullptr;
}

template <typename F>
F exportOf(const std::wstring& how, const void* module, const char* name) {
  if (how == L"disk") return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(HMODULE(module), name)));
  return exported<F>(static_cast<const zolva::MemoryModule*>(module), name);
}

DWORD WINAPI nothing(LPVOID) { return 0; }

void startAndEnd(int threads) {
  for (int i = 0; i < threads; ++i) {
    const HANDLE thread = CreateThread(nullptr, 0, nothing, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

// An image raises while a thread ends; the loader catches it and frees the
// thread's data all the same. Nothing may keep pointing into it.
std::string raisedAtDetach(const std::wstring& how, const wchar_t* raising, const wchar_t* tlsImage) {
  const void* first = loadEither(how, raising, L"raising_image.dll");
  if (!first) return "error=raising image not loaded\n";
  startAndEnd(1);
  std::string report = "raised=" + std::to_string(exportOf<LONG (*)()>(how, first, "hasRaised")()) + "\n";
  startAndEnd(20);
  const void* second = loadEither(how, tlsImage, L"tls_image.dll");
  if (!second) return report + "error=second image not loaded\n";
  bump = exportOf<Bump>(how, second, "bump");
  const std::string later = twoBumpsOnANewThread();
  startAndEnd(20);
  report += "loading-thread=" + twoBumps() + "\nlater-thread=" + later + "\n";
  report += std::string("heap=") + (HeapValidate(GetProcessHeap(), 0, nullptr) ? "valid" : "corrupt") + "\n";
  return report;
}

// What the probe itself hears of one thread: its own TLS callback, which
// comes after the mapper's in the executable's list, and the destructor of a
// thread_local, which the C runtime's TLS callback runs.
std::atomic<DWORD> watchedThread{0};
std::atomic<int> ownAttaches{0};
std::atomic<int> ownDetaches{0};
std::atomic<int> localsDestroyed{0};

void NTAPI ownThreadEvents(PVOID, DWORD reason, PVOID) {
  if (GetCurrentThreadId() != watchedThread.load()) return;
  if (reason == DLL_THREAD_ATTACH) ++ownAttaches;
  if (reason == DLL_THREAD_DETACH) ++ownDetaches;
}

struct CountsItsEnd {
  int used = 0;
  ~CountsItsEnd() { ++localsDestroyed; }
};
thread_local CountsItsEnd threadEnd;

std::string faultingImage(const std::wstring& how, const wchar_t* fault, const wchar_t* path) {
  SetEnvironmentVariableW(L"ZOLVA_TEST_FAULT", fault);
  if (!loadEither(how, path, L"tls_image.dll")) return "error=not loaded\n";
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        threadEnd.used = 1;
        return 0;
      },
      nullptr, CREATE_SUSPENDED, nullptr);
  watchedThread = GetThreadId(thread);
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return "own-attach=" + std::to_string(ownAttaches.load()) + "\nown-detach=" + std::to_string(ownDetaches.load()) +
         "\nlocal-destroyed=" + std::to_string(localsDestroyed.load()) + "\n";
}

// How probeNestedLoad loads the inner DLL.
std::wstring nestedHow;
std::wstring nestedPath;

std::string nestedLoad(const std::wstring& how, const wchar_t* outer, const wchar_t* inner, bool refuse,
                       const std::wstring& log) {
  SetEnvironmentVariableW(L"ZOLVA_TEST_ENTRY_LOG", log.c_str());
  SetEnvironmentVariableW(L"ZOLVA_TEST_NESTED", L"1");
  if (refuse) SetEnvironmentVariableW(L"ZOLVA_TEST_INNER_REFUSES", L"1");
  nestedHow = how;
  nestedPath = inner;
  const void* module = loadEither(how, outer, L"tls_image.dll");
  SetEnvironmentVariableW(L"ZOLVA_TEST_NESTED", nullptr);
  if (!module) return "error=not loaded\n";
  // Its own answers but the file name (which is the executable's when mapped).
  const int knows = exportOf<int (*)()>(how, module, "selfCheck")() & ~4;
  startAndEnd(1);
  return "knows-itself=" + std::to_string(knows) + "\n";
}

std::string relocatedLoader(const std::string& bytes) {
  // The loader's preferred base, 0x180000000, is taken first.
  if (!VirtualAlloc(reinterpret_cast<void*>(0x180000000), 0x10000, MEM_RESERVE, PAGE_NOACCESS)) return "error=base\n";
  auto module = map(bytes, L"WebView2Loader.dll");
  if (!module) return "error=" + module.error + "\n";
  const zolva::MemoryModule* m = *module.value;
  using Compare = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto compare = exported<Compare>(m, "CompareBrowserVersions");
  const auto version = exported<Version>(m, "GetAvailableCoreWebView2BrowserVersionString");
  int order = 0;
  const HRESULT compared = compare(L"100.0.1185.36", L"99.0.1150.30", &order);
  LPWSTR found = nullptr;
  const HRESULT looked = version(nullptr, &found);
  char text[160];
  wsprintfA(text, "moved=%d\ncompare=%08lx %d\nversion=%08lx %s\n",
            reinterpret_cast<uintptr_t>(m->handle()) != 0x180000000, static_cast<unsigned long>(compared), order,
            static_cast<unsigned long>(looked), found ? "found" : "none");
  return text;
}

std::string runtimeVersion(const std::string& bytes, const wchar_t* runtime) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime);
  EarlyThread early;
  auto module = map(bytes, L"WebView2Loader.dll");
  if (!module) return "error=" + module.error + "\n";
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto version = exported<Version>(*module.value, "GetAvailableCoreWebView2BrowserVersionString");
  const auto ask = [version] {
    LPWSTR found = nullptr;
    const HRESULT hr = version(nullptr, &found);
    char code[16];
    wsprintfA(code, "%08lx", static_cast<unsigned long>(hr));
    const std::string answer = std::string(code) + " " + (found ? utf8(found) : "(none)");
    CoTaskMemFree(found);
    return answer;
  };
  // The thread that existed before goes first: it must not need the loading
  // thread to have set up the loader's statics.
  std::string report = "early-thread=" + early.run(ask) + "\n";
  report += "loading-thread=" + ask() + "\n";
  return report;
}

std::string mapOnly(const std::string& bytes, const wchar_t* name) {
  auto module = map(bytes, name);
  if (!module) return "error=" + module.error + "\n";
  const auto base = reinterpret_cast<uint64_t>((*module.value)->handle());
  return "base=" + hex(base) + "\npreferred=" + hex(preferredBase(bytes)) + "\n";
}

std::string answersOf(int(__cdecl* answers)(char*, int)) {
  std::string text(16384, '\0');
  const int n = answers ? answers(text.data(), static_cast<int>(text.size())) : -1;
  return n < 0 ? "(no answers)\n" : text.substr(0, n);
}

std::string ownModule(const std::string& bytes, const wchar_t* path) {
  using Answers = int(__cdecl*)(char*, int);
  const HMODULE loaded = LoadLibraryW(path);
  std::string report = "[loaded by Windows]\n";
  report +=
      answersOf(loaded ? reinterpret_cast<Answers>(reinterpret_cast<void*>(GetProcAddress(loaded, "ownModuleAnswers")))
                       : nullptr);
  auto module = map(bytes, L"tls_image.dll");
  report += "[mapped]\n";
  report += module ? answersOf(exported<Answers>(*module.value, "ownModuleAnswers")) : "error=" + module.error + "\n";
  return report;
}

std::string detached() {
  wchar_t value[8] = L"";
  const bool set = GetEnvironmentVariableW(L"ZOLVA_TEST_DETACHED", value, 8) > 0;
  SetEnvironmentVariableW(L"ZOLVA_TEST_DETACHED", nullptr);
  return set ? "1" : "0";
}

// Bytes of private memory (the heap included) reserved in the process.
uint64_t privateBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (auto* at = static_cast<uint8_t*>(nullptr); VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<uint8_t*>(info.BaseAddress) + info.RegionSize) {
    if (info.State != MEM_FREE && info.Type == MEM_PRIVATE) total += info.RegionSize;
  }
  return total;
}

// A mapping that fails half-way gives back all it took: its reserved range
// and the thread-local reserve (a good image with static TLS maps after it).
std::string failedHalfWay(const std::string& broken, const std::string& good) {
  std::string first;
  const uint64_t before = privateBytes();
  for (int i = 0; i < 20; ++i) {
    auto module = map(broken, L"broken.dll");
    if (module) return "error=the broken image was mapped\n";
    if (first.empty()) first = module.error;
  }
  const uint64_t grown = privateBytes() - before;
  std::string report = "error=" + first + "\n";
  report += std::string("leaked=") + (grown < (1u << 20) ? "no" : "yes " + std::to_string(grown)) + "\n";
  auto module = map(good, L"tls_image.dll");
  if (!module) return report + "good=error " + module.error + "\n";
  bump = exported<Bump>(*module.value, "bump");
  report += "good=" + twoBumps() + "\n";
  const std::string later = twoBumpsOnANewThread();
  return report + "thread=" + later + "\n";
}

// The entry-point calls the DLL logged to `log` since the last call, comma
// separated.
std::string takeEntries(const std::wstring& log) {
  std::string entries = standin::readFile(utf8(log.c_str()));
  DeleteFileW(log.c_str());
  while (!entries.empty() && entries.back() == '\n') entries.pop_back();
  for (char& ch : entries) ch = ch == '\n' ? ',' : ch;
  return entries;
}

// The DLL told, through `variable`, to fail its attach: mapped, then loaded
// by Windows. With `log`, what its entry points heard each time.
std::string failedAttach(const std::string& bytes, const wchar_t* path, const wchar_t* variable, const wchar_t* value,
                         const std::wstring& log = L"") {
  SetEnvironmentVariableW(variable, value);
  if (!log.empty()) SetEnvironmentVariableW(L"ZOLVA_TEST_ENTRY_LOG", log.c_str());
  auto module = map(bytes, L"tls_image.dll");
  std::string report = "mapped=" + (module ? std::string("loaded") : "error " + module.error) + "\n";
  report += "mapped-detached=" + detached() + "\n";
  if (!log.empty()) report += "mapped-entries=" + takeEntries(log) + "\n";
  const HMODULE loaded = LoadLibraryW(path);
  report += std::string("loaded-by-windows=") + (loaded ? "loaded" : "refused") + "\n";
  report += "loaded-by-windows-detached=" + detached() + "\n";
  if (!log.empty()) report += "loaded-by-windows-entries=" + takeEntries(log) + "\n";
  return report;
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK probeThreadEvents = ownThreadEvents;

// Called by tls_image.dll's DllMain while it attaches: loads the inner DLL
// the way the outer one was loaded. 1 when it loaded.
extern "C" __declspec(dllexport) int probeNestedLoad() {
  return loadEither(nestedHow, nestedPath.c_str(), L"inner_image.dll") != nullptr;
}

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  const auto file = [&](int i) { return standin::readFile(utf8(argv[i])); };
  std::string report;
  int out = 0;
  if (argc == 3) {
    report = threadLocals(file(1));
    out = 2;
  } else if (argc == 4 && mode == L"relocated") {
    report = relocatedLoader(file(2));
    out = 3;
  } else if (argc == 5 && mode == L"version") {
    report = runtimeVersion(file(2), argv[3]);
    out = 4;
  } else if (argc == 4 && mode == L"map") {
    report = mapOnly(file(2), L"image.dll");
    out = 3;
  } else if (argc == 4 && mode == L"own") {
    report = ownModule(file(2), argv[2]);
    out = 3;
  } else if (argc == 4 && mode == L"refuse") {
    report = failedAttach(file(2), argv[2], L"ZOLVA_TEST_REFUSE_ATTACH", L"1");
    out = 3;
  } else if (argc == 5 && mode == L"raise") {
    report =
        failedAttach(file(3), argv[3], L"ZOLVA_TEST_RAISE_AT_ATTACH", argv[2], std::wstring(argv[4]) + L".entries");
    out = 4;
  } else if (argc == 5 && mode == L"halfway") {
    report = failedHalfWay(file(2), file(3));
    out = 4;
  } else if (argc == 6 && mode == L"raise-at-detach") {
    report = raisedAtDetach(argv[2], argv[3], argv[4]);
    out = 5;
  } else if (argc == 6 && mode == L"fault") {
    report = faultingImage(argv[2], argv[3], argv[4]);
    out = 5;
  } else if (argc == 7 && mode == L"nested") {
    report =
        nestedLoad(argv[2], argv[4], argv[5], std::wstring(argv[3]) == L"refuse", std::wstring(argv[6]) + L".entries");
    out = 6;
  } else if (argc == 4 && mode == L"churn") {
    report = mappedWhileThreadsEnd(file(2));
    out = 3;
  } else if ((argc == 5 || argc == 6) && mode == L"entries") {
    const std::wstring option = argc == 6 ? argv[4] : L"";
    if (option == L"thread-at-attach") SetEnvironmentVariableW(L"ZOLVA_TEST_THREAD_AT_ATTACH", L"1");
    entryPoints(argv[2], file(3), argv[3], argv[argc - 1], option == L"exit-on-thread");
    return 0;
  } else {
    return 2;
  }
  standin::appendFile(utf8(argv[out]), report);
  return 0;
}
