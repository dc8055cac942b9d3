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

struct Claim {
  const uint8_t* templateStart = nullptr;
  uint32_t templateSize = 0;
  uint32_t zeroFill = 0;
};
std::atomic<const Claim*> claimed{nullptr};

uint8_t* threadBlock() noexcept {
  // TEB.ThreadLocalStoragePointer (gs:[0x58] on x64): the array that every
  // compiled thread-local access indexes with the module's TLS index.
  uint8_t** array;
  __asm__("movq %%gs:0x58, %0" : "=r"(array));
  return array ? array[_tls_index] : nullptr;
}

void fill(const Claim& c) noexcept {
  uint8_t* block = threadBlock();
  if (!block) return;
  if (c.templateSize) std::memcpy(block, c.templateStart, c.templateSize);
  std::memset(block + c.templateSize, 0, c.zeroFill);
}

}  // namespace

std::optional<std::string> claimImageTls(const pe::Tls& tls, const uint8_t* base) {
  const auto start = static_cast<uintptr_t>(_tls_used.StartAddressOfRawData);
  const uintptr_t reserveOffset = reinterpret_cast<uintptr_t>(tlsReserve) - start;
  if (reserveOffset > kMarkerRoom) return "the executable's thread-local data does not begin with the image reserve";
  const uint64_t room = reserveOffset + kReserveSize;
  if (tls.blockSize() > room) {
    return "the image's thread-local data (" + std::to_string(tls.blockSize()) + " bytes) exceeds the " +
           std::to_string(room) + " bytes reserved for it";
  }
  auto* c = new Claim{base + tls.templateRva, tls.templateSize, tls.zeroFill};
  const Claim* none = nullptr;
  if (!claimed.compare_exchange_strong(none, c)) {
    delete c;
    return "another mapped image already holds the thread-local reserve";
  }
  std::memcpy(const_cast<uint8_t*>(base) + tls.indexRva, &_tls_index, sizeof(uint32_t));
  fill(*c);
  return std::nullopt;
}

// The claim record is left behind: a thread starting right now may still be reading it.
void releaseImageTls() noexcept { claimed.store(nullptr); }

void fillThreadTlsBlock() noexcept {
  if (const Claim* c = claimed.load()) fill(*c);
}

}  // namespace zolva
