#pragma once
// What a mapped image learns when it asks Windows about itself. Windows knows
// nothing of an image mapped from memory, so the image's imports of the
// functions that answer for a module or a code address are bound to versions
// that answer for mapped images and forward every other question. Without
// them an MSVC-built image could not throw a C++ exception (the throw finds
// its type information through RtlPcToFileHeader) or find its own handle.
// Freeing its own handle (FreeLibrary, FreeLibraryAndExitThread) succeeds and
// leaves it loaded, as for a DLL that Windows has pinned.
#include <windows.h>

#include <string_view>

namespace zolva {

// The replacement for an imported function of this name, or null.
FARPROC ownModuleReplacement(std::string_view name) noexcept;

}  // namespace zolva
