#include "image_tls.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "loader_lock.hpp"

extern "C" const IMAGE_TLS_DIRECTORY64 _tls_used;  // the executable's TLS directory (from the C runtime)
extern "C" ULONG _tls_index;                       // the executable's TLS index, written by Windows

namespace zolva {

namespace {

constexpr size_t kReserveSize = 256;
// The C runtime's start marker (`_tls_start`, one byte that nothing reads per
// thread) takes the first 8 bytes of the block. The reserve must follow it
// directly: anything in between would be thread-local data of the
// executable's own, which the image's would overwrite. The order of the
// block's parts follows the link order, so the build checks it too
// (scripts/internal/check-tls-layout).
constexpr size_t kMarkerSize = 8;

// A running thread's entry in the table: a link in its own block, so that
// recording a thread needs no memory of its own.
struct ThreadLink {
  ThreadLink* previous;
  ThreadLink* next;
};

// The part of every thread's block that belongs to the mapper: the image's
// reserve, then the thread's link. In ".tls$", placed by this object coming
// first in the link; addressed directly, it is the template's copy. A plain
// array: the compiler would align a structure this large beyond 8 bytes,
// away from the marker.
alignas(8) __attribute__((section(".tls$"), used)) unsigned char threadArea[kReserveSize + sizeof(ThreadLink)];

// The table of running threads, a ring through their links. It is changed
// and read only under the loader lock.
ThreadLink threads = {&threads, &threads};
// Bytes of the image's data at the start of every block, 0 while no image
// holds the reserve. Written under the loader lock.
size_t imageBytes = 0;

std::atomic<bool> claimed{false};

// The executable's TLS template, from which Windows fills the block of every
// thread that starts.
uint8_t* executableTemplate() { return reinterpret_cast<uint8_t*>(_tls_used.StartAddressOfRawData); }
size_t linkOffset() { return threadArea + kReserveSize - executableTemplate(); }

// What this relies on, as Windows' own loader does: the executable's TLS
// callback runs under the loader lock (LdrLockLoaderLock) when a thread
// starts, after Windows made its block, and when it ends, before its block is
// freed; so a thread found in the table while the lock is held has a live
// block. The calling thread's block is ThreadLocalStoragePointer[_tls_index]
// of its own TEB (offset 0x58 on x64, read by every compiled thread-local
// access); no other thread's TEB, handle or block is looked up. Threads that
// Windows starts without telling modules (its own loader workers) never run
// the image's code.
uint8_t* ownBlock() {
  uint8_t* const* array;
  asm("movq %%gs:0x58, %0" : "=r"(array));
  return array ? array[_tls_index] : nullptr;
}

}  // namespace

void imageTlsThreadEvent(DWORD reason) noexcept {
  uint8_t* block = ownBlock();
  if (!block) return;
  auto* link = reinterpret_cast<ThreadLink*>(block + linkOffset());
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    // Windows copied the template before this thread could wait for the
    // lock, perhaps while an image's was being written: copy it again.
    if (imageBytes) std::memcpy(block, executableTemplate(), imageBytes);
    link->previous = &threads;
    link->next = threads.next;
    threads.next->previous = link;
    threads.next = link;
  } else if (reason == DLL_THREAD_DETACH && link->next) {
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->previous = link->next = nullptr;
  }
}

std::optional<std::string> claimImageTls(const pe::Tls& tls, uint8_t* base) {
  const uintptr_t reserveOffset =
      reinterpret_cast<uintptr_t>(threadArea) - reinterpret_cast<uintptr_t>(executableTemplate());
  if (reserveOffset != kMarkerSize) {
    return "the executable's thread-local data does not begin with the image reserve (found at offset " +
           std::to_string(reserveOffset) + ", not " + std::to_string(kMarkerSize) + ")";
  }
  const uint64_t room = reserveOffset + kReserveSize;
  if (tls.blockSize() > room) {
    return "the image's thread-local data (" + std::to_string(tls.blockSize()) + " bytes) exceeds the " +
           std::to_string(room) + " bytes reserved for it";
  }
  if (claimed.exchange(true)) return "another mapped image already holds the thread-local reserve";
  const LoaderLock lock;
  if (!lock.held()) {
    claimed.store(false);
    return "can't take the loader lock to give running threads the image's thread-local data";
  }
  std::memcpy(base + tls.indexRva, &_tls_index, sizeof(uint32_t));
  // Threads that start from now on get the image's initial data from Windows
  // itself; those that run already, the loading thread among them, here.
  uint8_t* templ = executableTemplate();
  std::memcpy(templ, base + tls.templateRva, tls.templateSize);
  std::memset(templ + tls.templateSize, 0, tls.zeroFill);
  imageBytes = tls.blockSize();
  if (uint8_t* own = ownBlock()) std::memcpy(own, templ, imageBytes);
  for (ThreadLink* t = threads.next; t != &threads; t = t->next) {
    std::memcpy(reinterpret_cast<uint8_t*>(t) - linkOffset(), templ, imageBytes);
  }
  return std::nullopt;
}

void releaseImageTls() noexcept {
  {
    const LoaderLock lock;
    imageBytes = 0;
    // The reserve's own initial bytes are zeros, the C runtime's marker too.
    std::memset(executableTemplate(), 0, kMarkerSize + kReserveSize);
  }
  claimed.store(false);
}

}  // namespace zolva
