// The all-day benchmark, played by the stand-in runtime inside Zolva's own
// process: a steady stream of page calls, a browser-process exit every 25 s
// (inside the program's cap of three a minute), a renderer exit every 30 s
// (inside its reload budget), and a message box owned by the window every
// 10 s. The process's handles, GDI objects, windows and private bytes are
// logged as "Soak.stats" lines at the start, once every kind of event has
// happened ("warm": what is made once, such as the message box's fonts, is
// made by then), every minute and at the end, with the calls sent and answered. Under Wine the usual counters
// (GetProcessHandleCount, GetGuiResources, the memory counters) answer 0, so
// the figures are read where Wine keeps them.
#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "stub_runtime.hpp"

namespace stub {

namespace {

enum Timer : UINT_PTR { kMessage = 1, kBrowserExit, kRendererExit, kModal, kEndModal, kWarm, kStats, kEnd };

HWND gSoak = nullptr;
uint64_t gSent = 0;
ULONGLONG gStarted = 0;

// Open handles of this process, from the system's handle list.
long handleCount() {
  struct Entry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  std::vector<char> buffer(1 << 22);
  ULONG length = 0;
  if (NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16), buffer.data(),
                               static_cast<ULONG>(buffer.size()), &length) != 0) {
    return -1;
  }
  const ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
  long mine = 0;
  for (ULONG i = 0; i < count; ++i) mine += entries[i].ownerPid == GetCurrentProcessId();
  return mine;
}

// GDI objects in use: the entries of the process's GDI handle table
// (PEB.GdiSharedHandleTable, at 0xF8 on x64) that hold an object.
long gdiObjects() {
  struct Entry {
    UINT64 object;
    ULONG owner;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    UINT64 user;
  };
  const auto* peb = reinterpret_cast<const uint8_t*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  const auto* table = *reinterpret_cast<const Entry* const*>(peb + 0xF8);
  if (!table) return -1;
  long used = 0;
  for (int i = 0; i < 0x10000; ++i) used += table[i].type != 0;
  return used;
}

// Windows of this process: top-level, children and message-only.
long windowCount() {
  long n = 0;
  const auto countChildren = [](HWND, LPARAM out) -> BOOL {
    ++*reinterpret_cast<long*>(out);
    return TRUE;
  };
  struct Walk {
    long* n;
    WNDENUMPROC children;
  } walk{&n, countChildren};
  EnumWindows(
      [](HWND hwnd, LPARAM p) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != GetCurrentProcessId()) return TRUE;
        ++*w->n;
        EnumChildWindows(hwnd, w->children, reinterpret_cast<LPARAM>(w->n));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  for (HWND h = nullptr; (h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr));) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    n += pid == GetCurrentProcessId();
  }
  return n;
}

// Committed private memory of the process.
uint64_t privateBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
  }
  return total;
}

void report(const char* phase) {
  log(std::string("Soak.stats phase=") + phase + " elapsed-s=" + std::to_string((GetTickCount64() - gStarted) / 1000) +
      " handles=" + std::to_string(handleCount()) + " gdi=" + std::to_string(gdiObjects()) +
      " windows=" + std::to_string(windowCount()) + " private-kib=" + std::to_string(privateBytes() / 1024) +
      " sent=" + std::to_string(gSent) + " answered=" + std::to_string(scriptsRun()) +
      " webviews=" + std::to_string(generations()));
}

LRESULT CALLBACK soakProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_TIMER) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (wp) {
    case kMessage:
      ++gSent;
      playEvent("message {\"id\":" + std::to_string(gSent) + ",\"method\":\"sale\",\"params\":[\"6901234567892\"," +
                std::to_string(gSent % 97) + "]}");
      break;
    case kBrowserExit:
      playEvent("processfailed 0");
      break;
    case kRendererExit:
      playEvent("processfailed 1");
      break;
    case kModal:
      SetTimer(hwnd, kEndModal, 300, nullptr);
      MessageBoxW(hostWindow(), L"modal", L"modal", MB_OK);
      break;
    case kEndModal:
      KillTimer(hwnd, kEndModal);
      playEvent("endmodal");
      break;
    case kWarm:
    case kStats:
    case kEnd:
      // Counted while no message box is open, so that its windows don't count.
      if (openBox()) {
        SetTimer(hwnd, wp, 100, nullptr);
        break;
      }
      if (wp == kWarm) {
        KillTimer(hwnd, kWarm);
        report("warm");
      } else if (wp == kStats) {
        SetTimer(hwnd, kStats, 60'000, nullptr);
        report("running");
      } else {
        for (UINT_PTR t : {kMessage, kBrowserExit, kRendererExit, kModal, kStats, kEnd}) KillTimer(hwnd, t);
        report("end");
        PostMessageW(hostWindow(), WM_CLOSE, 0, 0);
      }
      break;
  }
  return 0;
}

}  // namespace

void startSoak(int seconds) {
  if (gSoak) return;
  setQuiet(true);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = soakProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZolvaStubSoak";
  RegisterClassW(&wc);
  gSoak = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  gStarted = GetTickCount64();
  report("start");
  SetTimer(gSoak, kMessage, 10, nullptr);
  SetTimer(gSoak, kBrowserExit, 25'000, nullptr);
  SetTimer(gSoak, kRendererExit, 30'000, nullptr);
  SetTimer(gSoak, kModal, 10'000, nullptr);
  SetTimer(gSoak, kWarm, 35'000, nullptr);
  SetTimer(gSoak, kStats, 60'000, nullptr);
  SetTimer(gSoak, kEnd, static_cast<UINT>(seconds) * 1000, nullptr);
}

}  // namespace stub
