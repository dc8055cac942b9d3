#include "image_tls.hpp"

#include <tlhelp32.h>
#include <winternl.h>

#include <atomic>
#include <cstring>

#include "handles.hpp"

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
// (scripts/check-tls-layout).
constexpr size_t kMarkerSize = 8;

// In ".tls$", placed by this object coming first in the link.
alignas(8) __attribute__((section(".tls$"), used)) unsigned char tlsReserve[kReserveSize];

std::atomic<bool> claimed{false};

// The executable's TLS template, from which Windows fills the block of every
// thread that starts.
uint8_t* executableTemplate() { return reinterpret_cast<uint8_t*>(_tls_used.StartAddressOfRawData); }

// What Windows relies on itself and this relies on too, as Windows does when
// it loads a DLL with static TLS: a thread's TEB holds its thread-local array
// at offset 0x58 (TEB.ThreadLocalStoragePointer on x64, read by every compiled
// thread-local access), NtQueryInformationThread(ThreadBasicInformation)
// gives another thread's TEB, and a thread frees its blocks at exit under the
// loader lock (LdrLockLoaderLock), which is held while the blocks are written.
constexpr size_t kTebThreadLocalArray = 0x58;

// NtQueryInformationThread's answer for ThreadBasicInformation.
struct BasicThreadInfo {
  NTSTATUS exitStatus;
  void* tebBaseAddress;
  CLIENT_ID clientId;
  KAFFINITY affinityMask;
  LONG priority;
  LONG basePriority;
};

using QueryThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
using LockLoader = NTSTATUS(NTAPI*)(ULONG, PULONG, PULONG_PTR);
using UnlockLoader = NTSTATUS(NTAPI*)(ULONG, ULONG_PTR);

template <typename F>
F ntdll(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// The thread's block of the executable's (and so the image's) thread-local data.
uint8_t* blockOf(const void* teb) {
  const auto* array =
      *reinterpret_cast<uint8_t* const* const*>(static_cast<const uint8_t*>(teb) + kTebThreadLocalArray);
  return array ? array[_tls_index] : nullptr;
}

// Copies the image's initial data into the block of every thread of the
// process. Threads that start meanwhile get it from the template already.
void fillExistingThreads(const uint8_t* initial, size_t size) {
  const auto query = ntdll<QueryThread>("NtQueryInformationThread");
  const auto lock = ntdll<LockLoader>("LdrLockLoaderLock");
  const auto unlock = ntdll<UnlockLoader>("LdrUnlockLoaderLock");
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!query || !lock || !unlock || !snapshot) return;
  ULONG_PTR cookie = 0;
  if (!NT_SUCCESS(lock(0, nullptr, &cookie))) return;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
    BasicThreadInfo info = {};
    if (!thread || !NT_SUCCESS(query(thread.get(), ThreadBasicInformation, &info, sizeof info, nullptr))) continue;
    if (uint8_t* block = info.tebBaseAddress ? blockOf(info.tebBaseAddress) : nullptr) {
      std::memcpy(block, initial, size);
    }
  }
  (void)unlock(0, cookie);
}

}  // namespace

std::optional<std::string> claimImageTls(const pe::Tls& tls, const uint8_t* base) {
  const uintptr_t reserveOffset =
      reinterpret_cast<uintptr_t>(tlsReserve) - reinterpret_cast<uintptr_t>(executableTemplate());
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
  std::memcpy(const_cast<uint8_t*>(base) + tls.indexRva, &_tls_index, sizeof(uint32_t));
  // Threads that start from now on get the image's initial data from Windows
  // itself; those that exist already, the loading thread among them, here.
  uint8_t* templ = executableTemplate();
  std::memcpy(templ, base + tls.templateRva, tls.templateSize);
  std::memset(templ + tls.templateSize, 0, tls.zeroFill);
  fillExistingThreads(templ, tls.blockSize());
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
