#include "image_tls.hpp"

#include <atomic>
#include <cstring>

extern "C" const IMAGE_TLS_DIRECTORY64 _tls_used;  // the executable's TLS directory (from the C runtime)
extern "C" ULONG _tls_index;                       // the executable's TLS index, written by Windows

namespace zolva {

namespace {

constexpr size_t kReserveSize = 256;
// The largest gap allowed between the block's start and the reserve: the C
// runtime's one-byte start marker, which nothing reads per thread, plus
// alignment. Anything larger would be thread-local data of the executable's own.
constexpr size_t kMarkerRoom = 16;

// Placed in ".tls$" by this object coming first in the link; the C runtime's
// marker in ".tls" is all that precedes it.
alignas(16) __attribute__((section(".tls$"), used)) unsigned char tlsReserve[kReserveSize];

std::atomic<bool> claimed{false};

// The executable's TLS template, from which Windows fills the block of every
// thread that starts.
uint8_t* executableTemplate() { return reinterpret_cast<uint8_t*>(_tls_used.StartAddressOfRawData); }

uint8_t* threadBlock() noexcept {
  // TEB.ThreadLocalStoragePointer (gs:[0x58] on x64): the array that every
  // compiled thread-local access indexes with the module's TLS index.
  uint8_t** array;
  __asm__("movq %%gs:0x58, %0" : "=r"(array));
  return array ? array[_tls_index] : nullptr;
}

}  // namespace

std::optional<std::string> claimImageTls(const pe::Tls& tls, const uint8_t* base) {
  const uintptr_t reserveOffset =
      reinterpret_cast<uintptr_t>(tlsReserve) - reinterpret_cast<uintptr_t>(executableTemplate());
  if (reserveOffset > kMarkerRoom) return "the executable's thread-local data does not begin with the image reserve";
  const uint64_t room = reserveOffset + kReserveSize;
  if (tls.blockSize() > room) {
    return "the image's thread-local data (" + std::to_string(tls.blockSize()) + " bytes) exceeds the " +
           std::to_string(room) + " bytes reserved for it";
  }
  if (claimed.exchange(true)) return "another mapped image already holds the thread-local reserve";
  std::memcpy(const_cast<uint8_t*>(base) + tls.indexRva, &_tls_index, sizeof(uint32_t));
  // Threads that start from now on get the image's initial data from Windows
  // itself; the calling thread's block is filled here.
  uint8_t* templ = executableTemplate();
  std::memcpy(templ, base + tls.templateRva, tls.templateSize);
  std::memset(templ + tls.templateSize, 0, tls.zeroFill);
  if (uint8_t* block = threadBlock()) std::memcpy(block, templ, tls.blockSize());
  return std::nullopt;
}

void releaseImageTls() noexcept {
  // The reserve's own initial bytes are zeros, the C runtime's marker too.
  std::memset(
      executableTemplate(), 0,
      reinterpret_cast<uintptr_t>(tlsReserve + kReserveSize) - reinterpret_cast<uintptr_t>(executableTemplate()));
  claimed.store(false);
}

}  // namespace zolva
