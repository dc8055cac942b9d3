#include "memory_module.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "../../core/diagnostics.hpp"
#include "../handles.hpp"
#include "guarded_call.hpp"
#include "image_tls.hpp"
#include "loader_lock.hpp"

namespace zolva {

// The directory indices the PE reader uses, as Windows defines them.
static_assert(pe::kExport == IMAGE_DIRECTORY_ENTRY_EXPORT && pe::kImport == IMAGE_DIRECTORY_ENTRY_IMPORT);
static_assert(pe::kException == IMAGE_DIRECTORY_ENTRY_EXCEPTION && pe::kSecurity == IMAGE_DIRECTORY_ENTRY_SECURITY);
static_assert(pe::kBaseReloc == IMAGE_DIRECTORY_ENTRY_BASERELOC && pe::kTls == IMAGE_DIRECTORY_ENTRY_TLS);

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
using TlsCallback = void(NTAPI*)(PVOID, DWORD, PVOID);

DWORD protectionFor(uint32_t characteristics) {
  const bool exec = characteristics & IMAGE_SCN_MEM_EXECUTE;
  const bool read = characteristics & IMAGE_SCN_MEM_READ;
  const bool write = characteristics & IMAGE_SCN_MEM_WRITE;
  if (exec) return write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  if (write) return PAGE_READWRITE;
  return read ? PAGE_READONLY : PAGE_NOACCESS;
}

// Mapped modules, in the order they began to attach, which is Windows'
// initialization order: it puts a DLL in that list before its DllMain runs,
// so a DLL that another one's DllMain loads comes after that one. Each has a
// slot from the moment its attach begins, so that its questions about itself
// are answered from its first instruction; slots are handed out from a
// counter of their own under the loader lock, so a mapping made from inside
// another image's DllMain (the same thread, the lock taken again) gets the
// next one. A slot whose image failed to attach is emptied and never handed
// out again; readers skip it. Only the attached ones hear of threads and of
// the process's end. Written under the loader lock and never removed once
// attached, so readers on any thread need no lock.
constexpr size_t kMaxModules = 8;
std::atomic<const MemoryModule*> slots[kMaxModules];
std::atomic<bool> attached[kMaxModules];
std::atomic<size_t> slotsHanded{0};

size_t slotsInUse() { return std::min(slotsHanded.load(std::memory_order_acquire), kMaxModules); }

// The slot's module when it has attached, or null.
const MemoryModule* attachedAt(size_t slot) {
  return attached[slot].load(std::memory_order_acquire) ? slots[slot].load(std::memory_order_acquire) : nullptr;
}

template <typename Match>
const MemoryModule* findModule(Match match) {
  const size_t n = slotsInUse();
  for (size_t i = 0; i < n; ++i) {
    const MemoryModule* m = slots[i].load(std::memory_order_acquire);
    if (m && match(*m)) return m;
  }
  return nullptr;
}

// Everything a half-built module holds, released on failure.
struct Building {
  uint8_t* base = nullptr;
  std::vector<UniqueLibrary> libraries;
  PRUNTIME_FUNCTION functionTable = nullptr;
  bool tlsClaimed = false;
  bool committed = false;
  ~Building() {
    if (committed) return;
    if (tlsClaimed) releaseImageTls();
    if (functionTable) (void)RtlDeleteFunctionTable(functionTable);
    if (base) (void)VirtualFree(base, 0, MEM_RELEASE);
  }
};

bool sameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Uniform random bits from the system's generator, or nothing without one;
// bcrypt is loaded on first use, from the system folder only, since only a
// mapping needs it.
std::optional<uint64_t> randomBits() {
  using GenRandom = LONG(WINAPI*)(void*, PUCHAR, ULONG, ULONG);
  constexpr ULONG kSystemPreferredRng = 2;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
  static const GenRandom generate = [] {
    const HMODULE bcrypt = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return bcrypt ? reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(bcrypt, "BCryptGenRandom")))
                  : nullptr;
  }();
  uint64_t bits = 0;
  if (generate && generate(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits, kSystemPreferredRng) == 0) {
    return bits;
  }
  return std::nullopt;
}

// Room for the image, committed and writable, or an error. A relocatable
// image goes to a base drawn at random in every process (a choice of ours:
// Windows draws DLL bases once per boot), 64 KiB-aligned between 1 TiB and
// 127 TiB and never its preferred one; after 32 draws that all hit taken
// ranges, to the lowest free range the system gives. One without relocations
// gets its preferred base, or any (and then fails to relocate). Without the
// system's generator the mapping fails rather than place the image
// predictably.
pe::Expected<uint8_t*> reserveImage(const pe::Layout& l) {
  using R = pe::Expected<uint8_t*>;
  const auto at = [&](uint64_t base) {
    return static_cast<uint8_t*>(
        VirtualAlloc(reinterpret_cast<void*>(base), l.sizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  };
  const auto placed = [](uint8_t* base) { return base ? R{base, {}} : R::fail("out of memory for the image"); };
  if (!l.movable()) {
    uint8_t* base = at(l.imageBase);
    return placed(base ? base : at(0));
  }
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::optional<uint64_t> bits = randomBits();
    if (!bits) return R::fail("can't draw a random base for the image: the system's BCryptGenRandom is unavailable");
    if (uint8_t* base = at(pe::randomImageBase(*bits, l.sizeOfImage, l.imageBase))) return {base, {}};
  }
  // A crowded address space: wherever the system has room, but not there.
  uint8_t* base = at(0);
  if (base && reinterpret_cast<uint64_t>(base) == l.imageBase) {
    uint8_t* other = at(0);
    (void)VirtualFree(base, 0, MEM_RELEASE);
    base = other;
  }
  return placed(base);
}

std::atomic<bool> processDetached{false};

// The process ends: every mapped image hears DLL_PROCESS_DETACH once, the
// latest first, with lpvReserved non-NULL as Windows passes it for process
// termination. Reached from the executable's TLS callback, where Windows
// calls it at exit, and from a fiber-local slot's callback, which Wine calls
// at exit where it does not call the executable's TLS callbacks.
void detachAtExit() {
  if (processDetached.exchange(true)) return;
  for (size_t i = slotsInUse(); i-- > 0;) {
    if (const MemoryModule* m = attachedAt(i)) (void)m->notify(DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
  }
}

// ntdll's own flag, which its loader sets once the process has begun to end
// and before it tells modules. Looked up when the process starts: the
// callback below runs at every thread's end, inside the system's fiber-data
// lock, and must take no other lock there (GetProcAddress takes the loader
// lock, which the thread ending the process holds while it ends the others).
using ShutdownInProgress = BOOLEAN(NTAPI*)();
ShutdownInProgress shutdownInProgress = nullptr;

void WINAPI fiberDataFreed(PVOID) noexcept {
  if (slotsInUse() && shutdownInProgress && shutdownInProgress()) detachAtExit();
}

// Wine ends the process without calling the executable's TLS callback, but it
// frees the fiber-local data of the thread that ends it. So every thread gets
// a value in this slot as it starts: whichever thread calls ExitProcess, the
// images hear of the end.
DWORD exitWatchSlot = FLS_OUT_OF_INDEXES;

void watchThreadForExit(DWORD reason) {
  if (reason == DLL_PROCESS_ATTACH) {
    shutdownInProgress = reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    exitWatchSlot = FlsAlloc(fiberDataFreed);
  }
  if (exitWatchSlot != FLS_OUT_OF_INDEXES) (void)FlsSetValue(exitWatchSlot, reinterpret_cast<PVOID>(1));
}

// Windows tells every module of every thread that starts or ends, and of the
// process's end; the executable's own TLS callback keeps the table of
// running threads and passes the rest on to the mapped images. A thread that
// ends leaves the table first. Whatever an image raises stays inside its own
// call (MemoryModule::notify), so the next image and the executable's later
// TLS callbacks (the C runtime's thread-local destructors among them) still
// run for the thread.
void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) noexcept {
  if (reason == DLL_PROCESS_DETACH) {
    detachAtExit();
    return;
  }
  imageTlsThreadEvent(reason);
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) watchThreadForExit(reason);
  if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH) {
    // In Windows' initialization order for a start, the reverse for an end.
    const size_t n = slotsInUse();
    for (size_t k = 0; k < n; ++k) {
      if (const MemoryModule* m = attachedAt(reason == DLL_THREAD_ATTACH ? k : n - 1 - k)) (void)m->notify(reason);
    }
  }
}

// One TLS callback, or DllMain, inside a guarded call of its own.
struct EntryCall {
  void* entry;
  void* base;
  DWORD reason;
  LPVOID reserved;
  BOOL answer = TRUE;
};

void callTlsCallback(void* context) noexcept {
  auto* c = static_cast<EntryCall*>(context);
  reinterpret_cast<TlsCallback>(c->entry)(c->base, c->reason, c->reserved);
}

void callDllMain(void* context) noexcept {
  auto* c = static_cast<EntryCall*>(context);
  c->answer = reinterpret_cast<EntryPoint>(c->entry)(static_cast<HINSTANCE>(c->base), c->reason, c->reserved);
}

}  // namespace

// In the executable's TLS callback list, which the C runtime's TLS directory
// points to.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK zolvaThreadEvents = onThreadEvent;

pe::Expected<const MemoryModule*> loadMemoryModule(std::span<const uint8_t> file, std::wstring_view name,
                                                   ImportBinder bind) {
  using R = pe::Expected<const MemoryModule*>;
  if (slotsHanded.load() >= kMaxModules) return R::fail("too many mapped images");
  auto layout = pe::readLayout(file);
  if (!layout) return R::fail(layout.error);
  const pe::Layout& l = *layout.value;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (auto reason = pe::unmappableReason(l, system.dwPageSize)) return R::fail(*reason);

  Building b;
  auto reserved = reserveImage(l);
  if (!reserved) return R::fail(reserved.error);
  b.base = *reserved.value;
  const std::span<uint8_t> image(b.base, l.sizeOfImage);
  const auto base = reinterpret_cast<uint64_t>(b.base);

  std::memcpy(b.base, file.data(), l.sizeOfHeaders);
  for (const pe::Section& s : l.sections) {
    if (s.rawSize) std::memcpy(b.base + s.virtualAddress, file.data() + s.rawOffset, s.rawSize);
  }

  if (auto error = pe::applyRelocations(image, l, static_cast<int64_t>(base - l.imageBase))) return R::fail(*error);

  auto imports = pe::readImports(image, l);
  if (!imports) return R::fail(imports.error);
  for (const pe::ImportedModule& m : *imports.value) {
    // System libraries only: never the current folder or PATH.
    UniqueLibrary library(LoadLibraryExA(m.dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) return R::fail("can't load " + m.dll);
    for (const pe::Import& imp : m.imports) {
      FARPROC fn = imp.name.empty() || !bind ? nullptr : bind(imp.name);
      if (!fn) {
        fn = GetProcAddress(library.get(), imp.name.empty() ? MAKEINTRESOURCEA(imp.ordinal) : imp.name.c_str());
      }
      if (!fn) {
        return R::fail("can't find " + (imp.name.empty() ? "#" + std::to_string(imp.ordinal) : imp.name) + " in " +
                       m.dll);
      }
      std::memcpy(b.base + imp.slotRva, &fn, sizeof fn);
    }
    b.libraries.push_back(std::move(library));
  }

  // Read before the protections go on: the index slot is written here.
  auto tls = pe::readTls(image, l, base);
  if (!tls) return R::fail(tls.error);
  if (tls.value->present) {
    if (auto error = claimImageTls(*tls.value, b.base)) return R::fail(*error);
    b.tlsClaimed = true;
  }

  DWORD old;
  (void)VirtualProtect(b.base, l.sizeOfHeaders, PAGE_READONLY, &old);  // cosmetic; the image works either way
  for (const pe::Section& s : l.sections) {
    if (!s.virtualSize) continue;
    if (!VirtualProtect(b.base + s.virtualAddress, s.virtualSize, protectionFor(s.characteristics), &old)) {
      return R::fail("can't set section protection");
    }
  }
  (void)FlushInstructionCache(GetCurrentProcess(), b.base, l.sizeOfImage);

  // Unwind data, so that exceptions and stack walks work through the image.
  const pe::Directory pdata = l.directories[pe::kException];
  if (pdata.rva && pdata.size >= sizeof(RUNTIME_FUNCTION)) {
    auto* table = reinterpret_cast<PRUNTIME_FUNCTION>(b.base + pdata.rva);
    if (!RtlAddFunctionTable(table, pdata.size / sizeof(RUNTIME_FUNCTION), base)) {
      return R::fail("can't register the exception table");
    }
    b.functionTable = table;
  }

  auto* module = new MemoryModule;
  module->base_ = b.base;
  module->layout_ = l;
  module->tls_ = std::move(*tls.value);
  module->name_ = name;
  // From the image's first TLS callback until it is registered, as Windows
  // attaches a DLL: a thread that the image starts meanwhile waits in its own
  // start for the lock, and so runs none of the image's code before the
  // image has attached, and then hears DLL_THREAD_ATTACH first. A DllMain
  // that waits for such a thread therefore never returns, as under Windows.
  const LoaderLock lock;
  if (!lock.held()) {
    delete module;
    return R::fail("can't take the loader lock to attach the image");
  }
  // Visible to the own-module answers before any of the image's code runs.
  const size_t slot = slotsHanded.fetch_add(1);
  if (slot >= kMaxModules) {
    delete module;
    return R::fail("too many mapped images");
  }
  slots[slot].store(module, std::memory_order_release);
  // As Windows attaches a DLL: a TLS callback's exception only ends the
  // image's remaining callbacks; DllMain's exception, or its FALSE, fails the
  // load, and the image then hears DLL_PROCESS_DETACH.
  const MemoryModule::EntryAnswer answer = module->notify(DLL_PROCESS_ATTACH);
  if (answer.raised || !answer.accepted) {
    (void)module->notify(DLL_PROCESS_DETACH);
    slots[slot].store(nullptr, std::memory_order_release);
    delete module;
    return R::fail(answer.raised ? "the image raised exception " + hex08(*answer.raised) + " while attaching"
                                 : "DllMain refused to attach");
  }
  // From here on the module, and the libraries it imports from, stay loaded,
  // and it hears of every thread that starts or ends.
  attached[slot].store(true, std::memory_order_release);
  for (auto& library : b.libraries) (void)library.release();
  b.committed = true;
  return {module, {}};
}

MemoryModule::EntryAnswer MemoryModule::notify(DWORD reason, LPVOID reserved) const noexcept {
  for (const uint32_t rva : tls_.callbacks) {
    EntryCall call{base_ + rva, base_, reason, reserved};
    if (callGuarded(callTlsCallback, &call)) break;
  }
  if (!layout_.entryPoint) return {};
  EntryCall call{base_ + layout_.entryPoint, base_, reason, reserved};
  const std::optional<uint32_t> raised = callGuarded(callDllMain, &call);
  return {raised ? FALSE : call.answer, raised};
}

bool MemoryModule::contains(const void* address) const {
  const auto a = reinterpret_cast<uintptr_t>(address);
  const auto b = reinterpret_cast<uintptr_t>(base_);
  return a >= b && a - b < layout_.sizeOfImage;
}

FARPROC MemoryModule::procAddress(std::string_view name, std::string& error) const {
  return resolve(pe::findExport(image(), layout_, name), error);
}

FARPROC MemoryModule::procAddress(uint16_t ordinal, std::string& error) const {
  return resolve(pe::findExportByOrdinal(image(), layout_, ordinal), error);
}

FARPROC MemoryModule::resolve(const pe::Expected<pe::ExportTarget>& target, std::string& error) const {
  if (!target) {
    error = target.error;
    return nullptr;
  }
  if (!target.value->forwarded()) return reinterpret_cast<FARPROC>(base_ + target.value->rva);
  // "DLL.Name" or "DLL.#7", resolved where Windows would: in another mapped
  // module of that name, or in the DLL from the system folder, which then
  // stays loaded.
  const std::string& forwarder = target.value->forwarder;
  const size_t dot = forwarder.find('.');
  const std::string dll = forwarder.substr(0, dot);
  const std::string function = forwarder.substr(dot + 1);
  const bool byOrdinal = function.size() > 1 && function[0] == '#';
  const auto ordinal = static_cast<uint16_t>(byOrdinal ? std::strtoul(function.c_str() + 1, nullptr, 10) : 0);
  if (const MemoryModule* mapped = mappedModuleNamed(std::wstring(dll.begin(), dll.end()).c_str())) {
    return byOrdinal ? mapped->procAddress(ordinal, error) : mapped->procAddress(function, error);
  }
  const HMODULE library = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const FARPROC fn =
      library ? GetProcAddress(library, byOrdinal ? MAKEINTRESOURCEA(ordinal) : function.c_str()) : nullptr;
  if (!fn) error = "can't resolve the forwarded export " + forwarder;
  return fn;
}

const MemoryModule* mappedModuleAt(const void* address) {
  return findModule([&](const MemoryModule& m) { return m.contains(address); });
}

const MemoryModule* mappedModuleNamed(const wchar_t* name) {
  const std::wstring_view wanted(name);
  return findModule([&](const MemoryModule& m) {
    const std::wstring_view own = m.name_;
    const bool hasExtension = own.size() > 4 && sameName(own.substr(own.size() - 4), L".dll");
    return sameName(wanted, own) || (hasExtension && sameName(wanted, own.substr(0, own.size() - 4)));
  });
}

}  // namespace zolva
