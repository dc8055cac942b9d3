// A test DLL with static (native) thread-local data, built with clang so that
// its code reads the TEB's thread-local array exactly as MSVC-built code does.
// Mapped from memory by tls_probe.exe.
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

extern "C" __declspec(dllexport) int bump() { return ++counter + (filler[0] == 'p' ? 0 : 1000); }

// Each answer a module gives about itself, one bit each.
extern "C" __declspec(dllexport) int selfCheck() {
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

extern "C" __declspec(dllexport) LONG threadEvents(LONG* detaches) {
  *detaches = threadDetaches;
  return threadAttaches;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&threadAttaches);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&threadDetaches);
  return TRUE;
}
