#pragma once
// The system loader's own lock, which Windows holds whenever it runs a
// module's entry points or changes its list of modules. The mapper takes it
// for the same work, so that a mapped image is attached, told of threads and
// given its thread-local data exactly when Windows would.
#include <windows.h>
// needs windows.h first
#include <winternl.h>

namespace zolva {

// Holds the loader lock for its lifetime, when it could be taken (ntdll's
// LdrLockLoaderLock; the lock is recursive, as a thread inside an entry point
// already holds it).
class LoaderLock {
 public:
  LoaderLock() noexcept {
    if (lock() && unlock() && NT_SUCCESS(lock()(0, nullptr, &cookie_))) held_ = true;
  }
  ~LoaderLock() {
    if (held_) (void)unlock()(0, cookie_);
  }
  LoaderLock(const LoaderLock&) = delete;
  LoaderLock& operator=(const LoaderLock&) = delete;
  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  using Lock = NTSTATUS(NTAPI*)(ULONG, PULONG, PULONG_PTR);
  using Unlock = NTSTATUS(NTAPI*)(ULONG, ULONG_PTR);
  template <typename F>
  static F ntdll(const char* name) noexcept {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
  }
  static Lock lock() noexcept {
    static const Lock fn = ntdll<Lock>("LdrLockLoaderLock");
    return fn;
  }
  static Unlock unlock() noexcept {
    static const Unlock fn = ntdll<Unlock>("LdrUnlockLoaderLock");
    return fn;
  }
  ULONG_PTR cookie_ = 0;
  bool held_ = false;
};

}  // namespace zolva
