#pragma once
// Owning wrappers for the Windows handles the program closes itself. Objects
// that live until the process ends (the runtime's COM objects, the loader
// library, shell32 once the download page was opened, bcrypt once a loader
// was mapped) are deliberately not wrapped.
#include <windows.h>
// needs windows.h first
#include <objbase.h>

#include <memory>

namespace zolva {

struct HandleCloser {
  void operator()(HANDLE h) const noexcept { (void)CloseHandle(h); }
};

// Empty for both null and INVALID_HANDLE_VALUE, whichever the creating call uses.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  HANDLE get() const { return h_.get(); }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  std::unique_ptr<void, HandleCloser> h_;
};

struct LibraryFreer {
  void operator()(HMODULE m) const noexcept { (void)FreeLibrary(m); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

struct LocalFreer {
  void operator()(void* p) const noexcept { (void)LocalFree(p); }
};
using LocalString = std::unique_ptr<wchar_t, LocalFreer>;

struct CoTaskMemFreer {
  void operator()(void* p) const noexcept { CoTaskMemFree(p); }
};
using CoTaskMemString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

}  // namespace zolva
