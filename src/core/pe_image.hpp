#pragma once
// Reading a 64-bit PE image (a DLL) from bytes, every offset and size checked
// against the buffer it points into. The loader that maps a DLL from memory
// does its Windows calls itself and asks this for every decision about the
// image's contents.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolva::pe {

template <typename T>
struct [[nodiscard]] Expected {
  std::optional<T> value;
  std::string error;
  static Expected fail(std::string e) { return {std::nullopt, std::move(e)}; }
  explicit operator bool() const { return value.has_value(); }
};

struct Section {
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;  // the size in memory (at least the raw size)
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;  // bytes to copy from the file, already bounded
  uint32_t characteristics = 0;
};

struct Directory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

// kSecurity (the certificate table) holds a file offset, not an RVA, and is
// never mapped.
enum DirectoryIndex { kExport = 0, kImport = 1, kException = 3, kSecurity = 4, kBaseReloc = 5, kTls = 9 };

struct Layout {
  uint16_t dllCharacteristics = 0;  // the optional header's (IMAGE_DLLCHARACTERISTICS_...)
  uint64_t imageBase = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;  // RVA, 0 when there is none
  uint32_t sectionAlignment = 0;
  bool relocationsStripped = false;
  std::vector<Section> sections;
  Directory directories[16] = {};
  // Whether the image can be placed anywhere but its preferred base: it has
  // relocations and does not say they were stripped.
  bool movable() const { return !relocationsStripped && directories[kBaseReloc].size != 0; }
};

// Validates the headers of a file image: DOS and NT signatures, x64 machine,
// PE32+ optional header, sections inside both the file and the image, each
// aligned to the section alignment, in ascending order, overlapping neither
// each other nor the headers.
Expected<Layout> readLayout(std::span<const uint8_t> file);

// Why an image can't be mapped page by page, or nothing. Windows maps an
// image whose section alignment is below the page size as one block with one
// protection for all of it; this mapper gives each section its own, so it
// refuses such images (none of Microsoft's loaders is one).
[[nodiscard]] std::optional<std::string> unmappableReason(const Layout& layout, uint32_t pageSize);

// Where a relocatable image goes: a base chosen from `random` (uniform
// bits), aligned to 64 KiB, between 1 TiB and 127 TiB, never `preferred`, as
// Windows randomises the bases of such DLLs.
uint64_t randomImageBase(uint64_t random, uint64_t sizeOfImage, uint64_t preferred);

// Applies base relocations to a mapped image moved by `delta` bytes.
// Returns an error text, or nothing on success.
[[nodiscard]] std::optional<std::string> applyRelocations(std::span<uint8_t> image, const Layout& layout,
                                                          int64_t delta);

struct Import {
  std::string name;  // empty when imported by ordinal
  uint16_t ordinal = 0;
  uint32_t slotRva = 0;  // where the resolved address goes
};

struct ImportedModule {
  std::string dll;
  std::vector<Import> imports;
};

Expected<std::vector<ImportedModule>> readImports(std::span<const uint8_t> image, const Layout& layout);

// Where an export leads: an address in the image, or another module's export
// ("KERNEL32.Sleep", or "KERNEL32.#7" by ordinal) that the system's loader
// resolves.
struct ExportTarget {
  uint32_t rva = 0;  // when not forwarded
  std::string forwarder;
  bool forwarded() const { return !forwarder.empty(); }
};

// An export by name, or by ordinal (the ordinal base counted in).
Expected<ExportTarget> findExport(std::span<const uint8_t> image, const Layout& layout, std::string_view name);
Expected<ExportTarget> findExportByOrdinal(std::span<const uint8_t> image, const Layout& layout, uint16_t ordinal);

// The image's static thread-local storage: each thread's block starts as a
// copy of the template followed by zero fill. All addresses are RVAs.
struct Tls {
  bool present = false;
  uint32_t templateRva = 0;
  uint32_t templateSize = 0;
  uint32_t zeroFill = 0;
  uint32_t indexRva = 0;            // where the block's index goes (4 bytes)
  std::vector<uint32_t> callbacks;  // in the order they are called
  uint64_t blockSize() const { return uint64_t{templateSize} + zeroFill; }
};

// Reads the TLS directory of an image already relocated to `base`: the
// template must lie inside the image, the index slot too, and every callback.
Expected<Tls> readTls(std::span<const uint8_t> image, const Layout& layout, uint64_t base);

}  // namespace zolva::pe
