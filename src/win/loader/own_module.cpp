#include "own_module.hpp"

#include <string>

#include "memory_module.hpp"

namespace zolva {

namespace {

PVOID NTAPI pcToFileHeader(PVOID pc, PVOID* base) noexcept {
  if (const MemoryModule* m = mappedModuleAt(pc)) {
    *base = m->handle();
    return *base;
  }
  return RtlPcToFileHeader(pc, base);
}

BOOL WINAPI moduleHandleEx(DWORD flags, LPCWSTR name, HMODULE* out) noexcept {
  // Windows' own checks come first, so that a mapped module is refused as a
  // loaded one would be: no handle to fill, an unknown flag, or a pinned
  // handle whose count must not change.
  constexpr DWORD kPinned = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  constexpr DWORD kKnown = kPinned | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((flags & ~kKnown) != 0 || (flags & kPinned) == kPinned) {
    *out = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MemoryModule* m = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? mappedModuleAt(name)
                          : name                                           ? mappedModuleNamed(name)
                                                                           : nullptr;
  if (!m) return GetModuleHandleExW(flags, name, out);
  *out = m->handle();  // never unloaded, so pinning or counting changes nothing
  return TRUE;
}

HMODULE WINAPI moduleHandle(LPCWSTR name) noexcept {
  if (const MemoryModule* m = name ? mappedModuleNamed(name) : nullptr) return m->handle();
  return GetModuleHandleW(name);
}

// A mapped image has no file of its own: it came out of the executable.
DWORD WINAPI moduleFileName(HMODULE module, LPWSTR buffer, DWORD size) noexcept {
  const MemoryModule* m = module ? mappedModuleAt(module) : nullptr;
  return GetModuleFileNameW(m && m->handle() == module ? nullptr : module, buffer, size);
}

FARPROC WINAPI procAddress(HMODULE module, LPCSTR name) noexcept {
  const MemoryModule* m = module ? mappedModuleAt(module) : nullptr;
  if (!m || m->handle() != module) return GetProcAddress(module, name);
  std::string error;
  const bool byOrdinal = IS_INTRESOURCE(name);
  const FARPROC fn =
      byOrdinal ? m->procAddress(LOWORD(reinterpret_cast<uintptr_t>(name)), error) : m->procAddress(name, error);
  if (!fn) SetLastError(byOrdinal ? ERROR_INVALID_ORDINAL : ERROR_PROC_NOT_FOUND);
  return fn;
}

// A mapped image is never unloaded: as for a DLL that Windows has pinned,
// freeing its handle succeeds and changes nothing.
bool isMappedHandle(HMODULE module) {
  const MemoryModule* m = module ? mappedModuleAt(module) : nullptr;
  return m && m->handle() == module;
}

BOOL WINAPI freeLibrary(HMODULE module) noexcept { return isMappedHandle(module) ? TRUE : FreeLibrary(module); }

void WINAPI freeLibraryAndExitThread(HMODULE module, DWORD code) noexcept {
  if (!isMappedHandle(module)) FreeLibraryAndExitThread(module, code);
  ExitThread(code);
}

template <typename F>
FARPROC asProc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

}  // namespace

FARPROC ownModuleReplacement(std::string_view name) noexcept {
  if (name == "RtlPcToFileHeader") return asProc(&pcToFileHeader);
  if (name == "GetModuleHandleExW") return asProc(&moduleHandleEx);
  if (name == "GetModuleHandleW") return asProc(&moduleHandle);
  if (name == "GetModuleFileNameW") return asProc(&moduleFileName);
  if (name == "GetProcAddress") return asProc(&procAddress);
  if (name == "FreeLibrary") return asProc(&freeLibrary);
  if (name == "FreeLibraryAndExitThread") return asProc(&freeLibraryAndExitThread);
  return nullptr;
}

}  // namespace zolva
