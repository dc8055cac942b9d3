#pragma once
// Maps a DLL image that is held in memory (not in a file) into the process and
// makes its exports callable, the way the system loader would.
#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "../core/pe_image.hpp"

namespace zolva {

// A mapped module. It is never unloaded: what it returns lives as long as
// the process.
class MemoryModule {
 public:
  FARPROC procAddress(std::string_view name, std::string& error) const;

 private:
  friend pe::Expected<const MemoryModule*> loadMemoryModule(std::span<const uint8_t> file);
  uint8_t* base_ = nullptr;
  pe::Layout layout_;
};

// Sections, relocations, imports, protections, exception table, TLS
// callbacks and DllMain, in that order. On failure everything done so far is
// undone and the error says which step failed.
pe::Expected<const MemoryModule*> loadMemoryModule(std::span<const uint8_t> file);

}  // namespace zolva
