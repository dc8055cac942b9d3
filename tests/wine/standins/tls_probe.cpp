// Maps tls_image.dll from memory with the program's own loader and reports,
// one "name=value" line each, what its thread-local data and its questions
// about itself give, on the loading thread and on two threads started later.
//   tls_probe.exe DLL RESULTFILE
// With "relocated", maps Microsoft's WebView2Loader.dll instead, its preferred
// base taken first so that it must move, and reports what two exports answer.
//   tls_probe.exe relocated DLL RESULTFILE
#include <windows.h>

#include <string>
#include <vector>

#include "text_file.hpp"
#include "win/memory_module.hpp"

bool ownTlsIntact();

namespace {

using Bump = int (*)();
Bump bump = nullptr;

std::string twoBumps() {
  const int first = bump();
  const int second = bump();
  return std::to_string(first) + "," + std::to_string(second) + (ownTlsIntact() ? " own-intact" : " own-changed");
}

DWORD WINAPI worker(LPVOID out) {
  *static_cast<std::string*>(out) = twoBumps();
  return 0;
}

}  // namespace

std::string relocatedLoader(const std::string& bytes) {
  // The loader's preferred base, 0x180000000, is taken first.
  if (!VirtualAlloc(reinterpret_cast<void*>(0x180000000), 0x10000, MEM_RESERVE, PAGE_NOACCESS)) return "error=base\n";
  auto module = zolva::loadMemoryModule(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                        L"WebView2Loader.dll");
  if (!module) return "error=" + module.error + "\n";
  const zolva::MemoryModule* m = *module.value;
  std::string error;
  using Compare = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto compare =
      reinterpret_cast<Compare>(reinterpret_cast<void*>(m->procAddress("CompareBrowserVersions", error)));
  const auto version = reinterpret_cast<Version>(
      reinterpret_cast<void*>(m->procAddress("GetAvailableCoreWebView2BrowserVersionString", error)));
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

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"relocated") == 0) {
    const std::string bytes = standin::readFile(zolva::fromWide(argv[2], wcslen(argv[2])));
    standin::appendFile(zolva::fromWide(argv[3], wcslen(argv[3])), relocatedLoader(bytes));
    return 0;
  }
  if (argc < 3) return 2;
  const std::string bytes = standin::readFile(zolva::fromWide(argv[1], wcslen(argv[1])));
  std::string report;
  const bool intactBefore = ownTlsIntact();
  auto module = zolva::loadMemoryModule(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                        L"tls_image.dll");
  if (!module) {
    report = "error=" + module.error + "\n";
  } else {
    const zolva::MemoryModule* m = *module.value;
    std::string error;
    bump = reinterpret_cast<Bump>(reinterpret_cast<void*>(m->procAddress("bump", error)));
    const auto selfCheck = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(m->procAddress("selfCheck", error)));
    const auto events =
        reinterpret_cast<LONG (*)(LONG*)>(reinterpret_cast<void*>(m->procAddress("threadEvents", error)));
    report += std::string("own-before=") + (intactBefore ? "intact" : "changed") + "\n";
    report += "loading-thread=" + twoBumps() + "\n";
    std::string results[2];
    for (std::string& result : results) {
      HANDLE thread = CreateThread(nullptr, 0, worker, &result, 0, nullptr);
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    report += "thread-1=" + results[0] + "\nthread-2=" + results[1] + "\n";
    report += "loading-thread-again=" + twoBumps() + "\n";
    report += "self-check=" + std::to_string(selfCheck()) + "\n";
    LONG detaches = 0;
    const LONG attaches = events(&detaches);
    report += "thread-events=" + std::to_string(attaches >= 2 && detaches >= 2 ? 1 : 0) + "\n";
  }
  standin::appendFile(zolva::fromWide(argv[2], wcslen(argv[2])), report);
  return 0;
}
