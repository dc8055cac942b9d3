#pragma once
// Maps a DLL image that is held in memory (not in a file) into the process and
// makes its exports callable, the way the system loader would.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../../core/pe_image.hpp"

namespace zolva {

// The address to bind an import of `function` to instead of the DLL's own
// export, or null for the DLL's.
using ImportBinder = FARPROC (*)(std::string_view function) noexcept;

// A mapped module. It is never unloaded: what it returns lives as long as
// the process.
class MemoryModule {
 public:
  // An export by name; a forwarded one is resolved through the system's
  // loader (or another mapped module), as Windows does.
  FARPROC procAddress(std::string_view name, std::string& error) const;
  FARPROC procAddress(uint16_t ordinal, std::string& error) const;
  HMODULE handle() const { return reinterpret_cast<HMODULE>(base_); }
  bool contains(const void* address) const;
  // What the image's entry points said to an event: DllMain's answer (TRUE
  // when the image has none), and the code of an exception DllMain raised.
  struct EntryAnswer {
    BOOL accepted = TRUE;
    std::optional<uint32_t> raised;
  };
  // Calls the image's TLS callbacks and entry point for a thread or process
  // event, each in a guarded call of its own, as Windows calls them: an
  // exception in a TLS callback ends that image's remaining callbacks, one in
  // DllMain ends DllMain; neither goes further.
  [[nodiscard]] EntryAnswer notify(DWORD reason, LPVOID reserved = nullptr) const noexcept;

 private:
  friend pe::Expected<const MemoryModule*> loadMemoryModule(std::span<const uint8_t> file, std::wstring_view name,
                                                            ImportBinder bind);
  friend const MemoryModule* mappedModuleNamed(const wchar_t* name);
  FARPROC resolve(const pe::Expected<pe::ExportTarget>& target, std::string& error) const;
  std::span<const uint8_t> image() const { return {base_, layout_.sizeOfImage}; }
  uint8_t* base_ = nullptr;
  pe::Layout layout_;
  pe::Tls tls_;
  std::wstring name_;
};

// Sections, relocations, imports (from the system folder; `bind` may answer
// for some functions instead), protections, exception table, static TLS,
// TLS callbacks and DllMain, in that order. An image that can be relocated
// goes to a random base, never its preferred one. On failure everything done
// so far is undone (an image that refused to attach, or raised an exception
// while attaching, hears DLL_PROCESS_DETACH first) and the error says which
// step failed. `name` is the module name the image
// answers to (for instance "WebView2Loader.dll"). From then on the image also
// hears of every thread that starts or ends, and of the process's end.
[[nodiscard]] pe::Expected<const MemoryModule*> loadMemoryModule(std::span<const uint8_t> file, std::wstring_view name,
                                                                 ImportBinder bind);

// The mapped module holding an address, or null.
const MemoryModule* mappedModuleAt(const void* address);
// The mapped module with this name (ASCII case ignored, ".dll" optional), or null.
const MemoryModule* mappedModuleNamed(const wchar_t* name);

}  // namespace zolva
