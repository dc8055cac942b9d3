#pragma once
// Static thread-local storage for a DLL image mapped from memory.
//
// A DLL's compiled code finds its thread-local block as
// ThreadLocalStoragePointer[*AddressOfIndex] in the thread's TEB. Windows
// hands out such indices only to modules it loads itself, so the mapped image
// shares the executable's own index: its data lives in a reserve at the start
// of the executable's block, which Windows creates for every thread and frees
// at thread exit. The executable's own thread-local data lies after the
// reserve and is never touched. One mapped image at a time can use it.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../core/pe_image.hpp"

namespace zolva {

// Writes the executable's TLS index into the image and fills the calling
// thread's block from the image's template. Fails when the reserve is taken
// or too small.
[[nodiscard]] std::optional<std::string> claimImageTls(const pe::Tls& tls, const uint8_t* base);
void releaseImageTls() noexcept;
// Fills the calling thread's block from the claimed template (for a thread
// that has just started); does nothing when no image holds the reserve.
void fillThreadTlsBlock() noexcept;

}  // namespace zolva
