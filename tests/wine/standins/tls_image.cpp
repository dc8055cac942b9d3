// A test DLL with static (native) thread-local data, built with clang so that
// its code reads the TEB's thread-local array exactly as MSVC-built code does.
// Mapped from memory by tls_probe.exe, and loaded by Windows beside it, so
// that the two can be compared. Its exports, by name and ordinal, and one
// forwarded to kernel32, are listed in tls_image.def.
#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
thread_local int counter = 42;
thread_local char filler[24] = "per-thread template";
LONG threadAttaches = 0;
LONG threadDetaches = 0;

struct Thrown {
  int value;
};

int thrower(int v) {
  if (v > 0) throw Thrown{v};
  return v;
}
}  // namespace

extern "C" int bump() { return ++counter + (filler[0] == 'p' ? 0 : 1000); }

// Each answer a module gives about itself, one bit each.
extern "C" int selfCheck() {
  const auto self = reinterpret_cast<HMODULE>(&__ImageBase);
  int bits = 0;
  PVOID base = nullptr;
  if (RtlPcToFileHeader(reinterpret_cast<PVOID>(&selfCheck), &base) == self && base == self) bits |= 1;
  HMODULE found = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&selfCheck), &found) &&
      found == self)
    bits |= 2;
  wchar_t own[MAX_PATH] = L"";
  wchar_t exe[MAX_PATH] = L"";
  if (GetModuleFileNameW(self, own, MAX_PATH) && GetModuleFileNameW(nullptr, exe, MAX_PATH) && !lstrcmpW(own, exe))
    bits |= 4;
  if (GetModuleHandleW(L"TLS_IMAGE") == self && GetModuleHandleW(L"tls_image.dll") == self) bits |= 8;
  if (GetProcAddress(self, "bump") == reinterpret_cast<FARPROC>(&bump)) bits |= 16;
  try {
    thrower(1);
  } catch (const Thrown& e) {
    if (e.value == 1) bits |= 32;
  }
  return bits;
}

extern "C" LONG threadEvents(LONG* detaches) {
  *detaches = threadDetaches;
  return threadAttaches;
}

// The module's questions about itself, one line each, as Windows answers
// them: "self", "bump", "kernel32 GetTickCount" and the like, or "fail" with
// the error code.
extern "C" int ownModuleAnswers(char* out, int size) {
  const auto self = reinterpret_cast<HMODULE>(&__ImageBase);
  const auto address = reinterpret_cast<LPCWSTR>(&bump);
  constexpr DWORD kFrom = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  constexpr DWORD kPin = GET_MODULE_HANDLE_EX_FLAG_PIN;
  constexpr DWORD kSame = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  int length = 0;
  const auto line = [&](const char* what, const char* answer, DWORD error) {
    char failed[32];
    wsprintfA(failed, "fail %lu", error);
    length += wsprintfA(out + length, "%s: %s\n", what, answer ? answer : failed);
  };
  const auto handleEx = [&](const char* what, DWORD flags, LPCWSTR name, bool withOut = true) {
    HMODULE found = reinterpret_cast<HMODULE>(1);
    SetLastError(0);
    const BOOL ok = GetModuleHandleExW(flags, name, withOut ? &found : nullptr);
    const DWORD error = GetLastError();
    line(what, ok ? (found == self ? "self" : "other") : nullptr, error);
    if (!ok && withOut && found) line(what, "handle left set", 0);
  };
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto proc = [&](const char* what, LPCSTR name) {
    SetLastError(0);
    const FARPROC fn = GetProcAddress(self, name);
    const DWORD error = GetLastError();
    const char* answer = fn == reinterpret_cast<FARPROC>(&bump)               ? "bump"
                         : fn == reinterpret_cast<FARPROC>(&selfCheck)        ? "selfCheck"
                         : fn && fn == GetProcAddress(kernel, "GetTickCount") ? "kernel32 GetTickCount"
                         : fn                                                 ? "elsewhere"
                                                                              : nullptr;
    line(what, answer, error);
  };
  int local = 0;
  handleEx("handle by name", 0, L"tls_image.dll");
  handleEx("handle by name, count unchanged", kSame, L"tls_image");
  handleEx("handle by address", kFrom, address);
  handleEx("handle by address, count unchanged", kFrom | kSame, address);
  handleEx("handle by address, pinned", kFrom | kPin, address);
  handleEx("pinned with count unchanged", kPin | kSame, L"tls_image.dll");
  handleEx("pinned with count unchanged, by address", kFrom | kPin | kSame, address);
  handleEx("unknown flag", 0x8, L"tls_image.dll");
  handleEx("no handle to fill", 0, L"tls_image.dll", false);
  handleEx("address in no module", kFrom, reinterpret_cast<LPCWSTR>(&local));
  handleEx("unknown name", 0, L"no_such_module.dll");
  proc("export by name", "bump");
  proc("export by ordinal", MAKEINTRESOURCEA(5));
  proc("second ordinal", MAKEINTRESOURCEA(6));
  proc("forwarded by name", "forwardedTick");
  proc("forwarded by ordinal", MAKEINTRESOURCEA(9));
  proc("missing name", "noSuchExport");
  proc("ordinal past the table", MAKEINTRESOURCEA(200));
  proc("ordinal below the base", MAKEINTRESOURCEA(1));
  // The handles asked for above hold references enough for one free.
  SetLastError(0);
  line("free own handle", FreeLibrary(self) ? "ok" : nullptr, GetLastError());
  line("still there", GetProcAddress(self, "bump") == reinterpret_cast<FARPROC>(&bump) ? "yes" : nullptr, 0);
  return length < size ? length : -1;
}

namespace {

// With ZOLVA_TEST_ENTRY_LOG naming a file, every call of the entry points goes
// there: "tls REASON" for the TLS callback, "main REASON" for DllMain, and
// for DllMain's process detach whether lpvReserved was set (Windows sets it
// when the process ends). Wine's loader passes no lpvReserved to TLS
// callbacks at exit, so theirs is not shown. "thread" and "attached" lines
// come from the thread started at attach and from DllMain's return.
void logEntry(const char* what, DWORD reason, LPVOID reserved) {
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"ZOLVA_TEST_ENTRY_LOG", path, MAX_PATH)) return;
  char line[64];
  const bool showReserved = what[0] == 'm' && reason == DLL_PROCESS_DETACH;
  const int n = showReserved ? wsprintfA(line, "%s %lu reserved=%d\n", what, reason, reserved != nullptr)
                             : wsprintfA(line, "%s %lu\n", what, reason);
  const HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written;
  WriteFile(f, line, n, &written, nullptr);
  CloseHandle(f);
}

bool testSays(const wchar_t* variable, const wchar_t* value) {
  wchar_t set[16] = L"";
  return GetEnvironmentVariableW(variable, set, 16) && !lstrcmpW(set, value);
}

// ZOLVA_TEST_RAISE_AT_ATTACH=tls or =main: that entry point raises this at
// DLL_PROCESS_ATTACH.
constexpr DWORD kAttachException = 0xE0005A01;
constexpr DWORD kFaultException = 0xE0005A03;

// ZOLVA_TEST_FAULT=ENTRY:EVENT:KIND, with ENTRY "tls" or "main", EVENT
// "thread-attach", "thread-detach" or "process-detach" and KIND "av" (a
// write through a null pointer) or "raise" (RaiseException): that entry
// point faults so at every such event.
void faultIfTold(const char* entry, DWORD reason) {
  const char* event = reason == DLL_THREAD_ATTACH    ? "thread-attach"
                      : reason == DLL_THREAD_DETACH  ? "thread-detach"
                      : reason == DLL_PROCESS_DETACH ? "process-detach"
                                                     : "process-attach";
  wchar_t wanted[64];
  if (!GetEnvironmentVariableW(L"ZOLVA_TEST_FAULT", wanted, 64)) return;
  wchar_t av[64];
  wchar_t raise[64];
  wsprintfW(av, L"%S:%S:av", entry, event);
  wsprintfW(raise, L"%S:%S:raise", entry, event);
  if (!lstrcmpW(wanted, av)) {
    int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  if (!lstrcmpW(wanted, raise)) RaiseException(kFaultException, 0, 0, nullptr);
}

void NTAPI tlsCallback(PVOID, DWORD reason, PVOID reserved) {
  logEntry("tls", reason, reserved);
  if (reason == DLL_PROCESS_ATTACH && testSays(L"ZOLVA_TEST_RAISE_AT_ATTACH", L"tls")) {
    RaiseException(kAttachException, 0, 0, nullptr);
  }
  faultIfTold("tls", reason);
}

// With ZOLVA_TEST_THREAD_AT_ATTACH set, DllMain starts a thread at attach and
// returns a moment later, without waiting for it; the thread logs "thread".
HANDLE attachThread = nullptr;

DWORD WINAPI attachThreadBody(LPVOID) {
  logEntry("thread", 0, nullptr);
  return 0;
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK tlsImageCallback = tlsCallback;

extern "C" void waitForAttachThread() {
  if (attachThread) WaitForSingleObject(attachThread, INFINITE);
}

// With ZOLVA_TEST_REFUSE_ATTACH set, the DLL refuses to attach; whatever it
// is told at detach goes to ZOLVA_TEST_DETACHED.
//
// With ZOLVA_TEST_NESTED set, DllMain has the probe load another DLL while it
// attaches (the probe's export probeNestedLoad), and logs "nested 1" when
// that loaded, "nested 0" when it did not.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  logEntry("main", reason, reserved);
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&threadAttaches);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&threadDetaches);
  if (reason == DLL_PROCESS_DETACH) SetEnvironmentVariableW(L"ZOLVA_TEST_DETACHED", L"1");
  faultIfTold("main", reason);
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  if (GetEnvironmentVariableW(L"ZOLVA_TEST_NESTED", nullptr, 0)) {
    using Load = int (*)();
    const auto load =
        reinterpret_cast<Load>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "probeNestedLoad")));
    logEntry("nested", load && load() ? 1 : 0, nullptr);
  }
  if (GetEnvironmentVariableW(L"ZOLVA_TEST_REFUSE_ATTACH", nullptr, 0)) return FALSE;
  if (testSays(L"ZOLVA_TEST_RAISE_AT_ATTACH", L"main")) RaiseException(kAttachException, 0, 0, nullptr);
  if (GetEnvironmentVariableW(L"ZOLVA_TEST_THREAD_AT_ATTACH", nullptr, 0)) {
    attachThread = CreateThread(nullptr, 0, attachThreadBody, nullptr, 0, nullptr);
    Sleep(200);
    logEntry("attached", 0, nullptr);
  }
  return TRUE;
}
