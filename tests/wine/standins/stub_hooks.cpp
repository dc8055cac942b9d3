// The stand-in runtime watches and steers two of the program's own Windows
// calls through the program's import table: every MessageBoxW it shows is
// logged exactly (owner, caption, flags, text, answer) and may come late
// (slow-box=MS), and GetTickCount64 can be moved forward, so that tests see
// minutes pass in no time.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stub_runtime.hpp"
#include "stub_settings.hpp"
#include "text_file.hpp"

namespace stub {

namespace {

std::atomic<uint64_t> clockOffset{0};

ULONGLONG WINAPI tickCount() { return GetTickCount64() + clockOffset.load(); }

std::string className(HWND hwnd) {
  wchar_t cls[64] = L"";
  if (!hwnd || !GetClassNameW(hwnd, cls, 64)) return "none";
  return zolva::fromWide(cls, wcslen(cls));
}

int WINAPI messageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
  char hexFlags[16];
  wsprintfA(hexFlags, "%x", flags);
  log(std::string("MessageBox owner=") + className(owner) + " caption=" + standin::escapeUtf16(caption) +
      " flags=" + hexFlags + " text=" + standin::escapeUtf16(text));
  // A box slow to appear (a loaded PC): its window comes this much later.
  if (const auto slow = runtimeSetting("slow-box")) Sleep(static_cast<DWORD>(atoi(slow->c_str())));
  if (owner)
    log(std::string("View.box-owner ") + (IsZoomed(owner) ? "maximised" : IsIconic(owner) ? "minimised" : "normal"));
  const int answer = MessageBoxW(owner, text, caption, flags);
  logTiming("box-closed");
  log("MessageBox answer=" + std::to_string(answer));
  return answer;
}

// Points the executable's import of `function` from `dll` at `replacement`.
void patchImport(const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

}  // namespace

void hookProgram() {
  patchImport("USER32.dll", "MessageBoxW", reinterpret_cast<void*>(&messageBox));
  patchImport("KERNEL32.dll", "GetTickCount64", reinterpret_cast<void*>(&tickCount));
}

void advanceClock(uint64_t ms) { clockOffset += ms; }

}  // namespace stub
