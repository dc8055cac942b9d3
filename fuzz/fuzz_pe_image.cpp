// The PE reader on any bytes: layout, then, on the image as the mapper lays
// it out, relocations, imports, exports (by name and ordinal) and TLS. Besides
// the sanitizers, the reader's own promises are checked: whatever it accepts
// lies inside the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/pe_image.hpp"

using namespace zolva::pe;

namespace {

void require(bool promise, const char* what) {
  if (promise) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto layout = readLayout({data, size});
  if (!layout) return 0;
  const Layout& l = *layout.value;
  if (l.sizeOfImage > (4u << 20)) return 0;  // a bounded image, as a fuzz run needs
  (void)unmappableReason(l, 0x1000);
  std::vector<uint8_t> image(l.sizeOfImage);
  std::memcpy(image.data(), data, l.sizeOfHeaders);
  uint64_t previousEnd = 0;
  for (const Section& s : l.sections) {
    require(uint64_t{s.virtualAddress} + s.virtualSize <= l.sizeOfImage, "section inside the image");
    require(s.rawSize <= s.virtualSize && (!s.rawSize || uint64_t{s.rawOffset} + s.rawSize <= size),
            "raw data inside the file");
    require(s.virtualAddress >= previousEnd, "sections in order");
    previousEnd = uint64_t{s.virtualAddress} + s.virtualSize;
    if (s.rawSize) std::memcpy(image.data() + s.virtualAddress, data + s.rawOffset, s.rawSize);
  }
  // A move as the mapper makes one.
  (void)applyRelocations(image, l, static_cast<int64_t>(0x7FF000000000ull - l.imageBase));
  if (const auto imports = readImports(image, l)) {
    for (const ImportedModule& m : *imports.value) {
      for (const Import& i : m.imports) require(uint64_t{i.slotRva} + 8 <= l.sizeOfImage, "import slot inside");
      (void)findExport(image, l, m.dll);
    }
  }
  for (const char* name : {"CreateCoreWebView2EnvironmentWithOptions", "Entry", ""}) {
    if (const auto e = findExport(image, l, name); e && !e.value->forwarded()) {
      require(e.value->rva < l.sizeOfImage, "export inside the image");
    }
  }
  for (const uint16_t ordinal : {0, 1, 2, 5, 0xFFFF}) {
    if (const auto e = findExportByOrdinal(image, l, ordinal); e && !e.value->forwarded()) {
      require(e.value->rva < l.sizeOfImage, "export by ordinal inside the image");
    }
  }
  if (const auto tls = readTls(image, l, l.imageBase); tls && tls.value->present) {
    require(uint64_t{tls.value->templateRva} + tls.value->templateSize <= l.sizeOfImage, "TLS template inside");
    require(uint64_t{tls.value->indexRva} + 4 <= l.sizeOfImage, "TLS index inside");
    for (const uint32_t callback : tls.value->callbacks) require(callback < l.sizeOfImage, "TLS callback inside");
  }
  return 0;
}
