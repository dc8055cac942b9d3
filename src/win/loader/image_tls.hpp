#pragma once
// Static thread-local storage for a DLL image mapped from memory.
//
// A DLL's compiled code finds its thread-local block as
// ThreadLocalStoragePointer[*AddressOfIndex] in the thread's TEB. Windows
// hands out such indices only to modules it loads itself, so the mapped image
// shares the executable's own index: its data lives in a reserve at the start
// of the executable's block, which Windows creates for every thread from the
// executable's template and frees at thread exit. The image's template is
// copied into that template, so every later thread starts with it, and into
// the block of every thread that runs already: each thread records itself in
// a table when it starts and leaves it when it ends, and only the recorded
// threads' blocks are written. The executable's own thread-local data lies
// after the reserve and is never touched. One mapped image at a time can use it.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../../core/pe_image.hpp"

namespace zolva {

// Writes the executable's TLS index into the image and its template into the
// executable's template and the block of every running thread. Fails when
// the reserve is not where it must be, taken or too small, or when the
// loader lock, under which the blocks are written, can't be taken.
[[nodiscard]] std::optional<std::string> claimImageTls(const pe::Tls& tls, uint8_t* base);
// Gives the reserve back (when the image could not be loaded after all).
void releaseImageTls() noexcept;
// The executable's TLS callback passes every thread's start and end here
// (DLL_PROCESS_ATTACH for the first thread, DLL_THREAD_ATTACH and
// DLL_THREAD_DETACH), before the mapped images hear of either: a thread that
// ends is out of the table before an image's code runs for it, so an image
// that raises there (the loader catches it and frees the block all the same)
// leaves no link into freed memory.
void imageTlsThreadEvent(DWORD reason) noexcept;

}  // namespace zolva
