#include "core/pe_image.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zolva::pe {
namespace {

// A small x64 DLL image built byte by byte: headers at 0, one section with
// RVA 0x1000 (file offset 0x200, 0x400 bytes) holding the export table, an
// import table and a relocation block.
class ImageBuilder {
 public:
  static constexpr uint32_t kNt = 0x40;
  static constexpr uint32_t kOpt = kNt + 24;
  static constexpr uint32_t kSection = 0x1000;
  static constexpr uint32_t kRaw = 0x200;

  ImageBuilder() : bytes(kRaw + 0x400, 0) {
    put16(0, 0x5A4D);
    put32(0x3C, kNt);
    put32(kNt, 0x4550);
    put16(kNt + 4, 0x8664);         // machine
    put16(kNt + 6, 1);              // sections
    put16(kNt + 20, 240);           // optional header size
    put16(kOpt, 0x20B);             // PE32+
    put64(kOpt + 24, 0x180000000);  // image base
    put32(kOpt + 32, 0x1000);       // section alignment
    put32(kOpt + 56, 0x2000);       // size of image
    put32(kOpt + 60, 0x200);        // size of headers
    put32(kOpt + 108, 16);          // directory count
    const uint32_t s = kOpt + 240;
    std::memcpy(&bytes[s], ".data", 5);
    put32(s + 8, 0x400);
    put32(s + 12, kSection);
    put32(s + 16, 0x400);
    put32(s + 20, kRaw);
    put32(s + 36, 0xC0000040);  // read, write, initialised data

    // Exports at RVA 0x1000: two functions, one name "Entry" -> index 1.
    directory(kExport, 0x1000, 0x60);
    at(0x1000 + 20, 2);       // functions
    at(0x1000 + 24, 1);       // names
    at(0x1000 + 28, 0x1040);  // function table
    at(0x1000 + 32, 0x1048);  // name table
    at(0x1000 + 36, 0x104C);  // ordinal table
    at(0x1040, 0x1100);
    at(0x1044, 0x1180);
    at(0x1048, 0x1050);
    at16(0x104C, 1);
    std::memcpy(&bytes[raw(0x1050)], "Entry", 6);

    // Imports at RVA 0x1200: KERNEL32.dll, one by name, one by ordinal.
    directory(kImport, 0x1200, 40);
    at(0x1200 + 0, 0x1240);   // lookup table
    at(0x1200 + 12, 0x1230);  // name
    at(0x1200 + 16, 0x1260);  // address table
    std::memcpy(&bytes[raw(0x1230)], "KERNEL32.dll", 13);
    at64(0x1240, 0x1280);
    at64(0x1248, 0x8000000000000007ULL);
    at64(0x1260, 0x1280);
    at64(0x1268, 0x8000000000000007ULL);
    std::memcpy(&bytes[raw(0x1282)], "Sleep", 6);

    // Relocations at RVA 0x1300: one DIR64 for the value at RVA 0x1380, padding.
    directory(kBaseReloc, 0x1300, 12);
    at(0x1300, 0x1000);
    at(0x1304, 12);
    at16(0x1308, 0xA380);
    at16(0x130A, 0x0000);
    at64(0x1380, 0x180001100);
  }

  uint32_t raw(uint32_t rva) const { return rva - kSection + kRaw; }
  void put16(size_t o, uint16_t v) { std::memcpy(&bytes[o], &v, 2); }
  void put32(size_t o, uint32_t v) { std::memcpy(&bytes[o], &v, 4); }
  void put64(size_t o, uint64_t v) { std::memcpy(&bytes[o], &v, 8); }
  void at16(uint32_t rva, uint16_t v) { put16(raw(rva), v); }
  void at(uint32_t rva, uint32_t v) { put32(raw(rva), v); }
  void at64(uint32_t rva, uint64_t v) { put64(raw(rva), v); }
  void directory(int index, uint32_t rva, uint32_t size) {
    put32(kOpt + 112 + index * 8, rva);
    put32(kOpt + 116 + index * 8, size);
  }

  // Another section header, without file data, and the image grown to hold it.
  void addSection(uint32_t rva, uint32_t size) {
    const uint16_t n = static_cast<uint16_t>(bytes[kNt + 6] | bytes[kNt + 7] << 8);
    const uint32_t s = kOpt + 240 + n * 40;
    std::memcpy(&bytes[s], ".bss", 4);
    put32(s + 8, size);
    put32(s + 12, rva);
    put32(s + 36, 0xC0000080);  // read, write, uninitialised data
    put16(kNt + 6, n + 1);
    put32(kOpt + 56, std::max<uint32_t>(0x2000, (rva + size + 0xFFF) & ~0xFFFu));
  }

  // The image as the mapper lays it out in memory.
  std::vector<uint8_t> mapped() const {
    std::vector<uint8_t> image(0x2000, 0);
    std::memcpy(image.data(), bytes.data(), 0x200);
    std::memcpy(image.data() + kSection, bytes.data() + kRaw, 0x400);
    return image;
  }

  std::vector<uint8_t> bytes;
};

TEST(PeImage, ReadsAWellFormedImage) {
  ImageBuilder b;
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout) << layout.error;
  EXPECT_EQ(layout.value->imageBase, 0x180000000u);
  ASSERT_EQ(layout.value->sections.size(), 1u);
  EXPECT_EQ(layout.value->sections[0].virtualAddress, 0x1000u);

  auto image = b.mapped();
  const auto exportRva = findExport(image, *layout.value, "Entry");
  ASSERT_TRUE(exportRva) << exportRva.error;
  EXPECT_EQ(exportRva.value->rva, 0x1180u);
  EXPECT_FALSE(exportRva.value->forwarded());
  EXPECT_FALSE(findExport(image, *layout.value, "Missing"));

  const auto imports = readImports(image, *layout.value);
  ASSERT_TRUE(imports) << imports.error;
  ASSERT_EQ(imports.value->size(), 1u);
  const ImportedModule& k = imports.value->front();
  EXPECT_EQ(k.dll, "KERNEL32.dll");
  ASSERT_EQ(k.imports.size(), 2u);
  EXPECT_EQ(k.imports[0].name, "Sleep");
  EXPECT_EQ(k.imports[0].slotRva, 0x1260u);
  EXPECT_EQ(k.imports[1].ordinal, 7);
  EXPECT_EQ(k.imports[1].slotRva, 0x1268u);

  EXPECT_FALSE(applyRelocations(image, *layout.value, 0x10000));
  uint64_t moved;
  std::memcpy(&moved, &image[0x1380], 8);
  EXPECT_EQ(moved, 0x180011100u);
}

struct Breakage {
  const char* what;
  void (*apply)(ImageBuilder&);
};

TEST(PeImage, RefusesMalformedHeaders) {
  const Breakage cases[] = {
      {"no MZ", [](ImageBuilder& b) { b.put16(0, 0x1234); }},
      {"e_lfanew past the end", [](ImageBuilder& b) { b.put32(0x3C, 0xFFFFFFF0); }},
      {"e_lfanew at the very end", [](ImageBuilder& b) { b.put32(0x3C, static_cast<uint32_t>(b.bytes.size()) - 2); }},
      {"wrong machine", [](ImageBuilder& b) { b.put16(ImageBuilder::kNt + 4, 0x14C); }},
      {"PE32 header", [](ImageBuilder& b) { b.put16(ImageBuilder::kOpt, 0x10B); }},
      {"section table past the end", [](ImageBuilder& b) { b.put16(ImageBuilder::kNt + 6, 0xFFFF); }},
      {"section outside the image", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 56, 0x1200); }},
      {"raw data outside the file", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 240 + 20, 0x7FFFFFF0); }},
      {"headers larger than the file", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 60, 0x100000); }},
      {"directory outside the image", [](ImageBuilder& b) { b.directory(kExport, 0x1FF0, 0x100); }},
      {"odd section alignment", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 32, 0x1001); }},
      {"section not on the section alignment", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 240 + 12, 0x1200); }},
      {"section over the headers", [](ImageBuilder& b) { b.put32(ImageBuilder::kOpt + 240 + 12, 0); }},
      {"second section over the first", [](ImageBuilder& b) { b.addSection(0x1000, 0x100); }},
      {"second section inside the first's last page", [](ImageBuilder& b) { b.addSection(0x1000, 0x1000); }},
      {"sections out of order",
       [](ImageBuilder& b) {
         b.addSection(0x2000, 0x100);
         b.put32(ImageBuilder::kOpt + 240 + 12, 0x3000);
         b.put32(ImageBuilder::kOpt + 56, 0x4000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    c.apply(b);
    const auto layout = readLayout(b.bytes);
    EXPECT_FALSE(layout);
    EXPECT_FALSE(layout.error.empty());
  }
  for (size_t cut : {0u, 1u, 0x3Du, 0x44u, 0x60u, 0x150u}) {
    ImageBuilder b;
    b.bytes.resize(cut);
    EXPECT_FALSE(readLayout(b.bytes)) << "truncated at " << cut;
  }
}

// Applies each breakage to a fresh image and hands its mapped form to `check`.
template <typename Check>
void forEachBroken(std::initializer_list<Breakage> cases, Check check, void (*prepare)(ImageBuilder&) = nullptr) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    if (prepare) prepare(b);
    c.apply(b);
    auto image = b.mapped();
    const auto layout = readLayout(b.bytes);
    ASSERT_TRUE(layout);
    check(image, *layout.value);
  }
}

TEST(PeImage, RefusesBadRelocationsAndExports) {
  forEachBroken(
      {
          {"block size below 8", [](ImageBuilder& b) { b.at(0x1304, 4); }},
          {"block past its directory", [](ImageBuilder& b) { b.at(0x1304, 0x40); }},
          {"target outside the image", [](ImageBuilder& b) { b.at(0x1300, 0x1FFF0); }},
          {"unknown type", [](ImageBuilder& b) { b.at16(0x1308, 0x5380); }},
      },
      [](std::vector<uint8_t>& image, const Layout& layout) {
        EXPECT_TRUE(applyRelocations(image, layout, 0x10000).has_value());
      });
  forEachBroken(
      {
          {"index equal to the count",
           [](ImageBuilder& b) {
             b.at16(0x104C, 2);
             b.directory(kExport, 0x1000, 0x40);  // so the slot past the end reads as a plain address
           }},
          {"forwarder without a module name", [](ImageBuilder& b) { b.at(0x1044, 0x1010); }},
          {"name outside the image", [](ImageBuilder& b) { b.at(0x1048, 0x7FFFFFFF); }},
          {"table outside the image", [](ImageBuilder& b) { b.at(0x1000 + 36, 0x1FFFF); }},
      },
      [](std::vector<uint8_t>& image, const Layout& layout) { EXPECT_FALSE(findExport(image, layout, "Entry")); });
}

// A block whose size is 0 ends the directory, as the system loader ends it:
// what came before it is applied, and nothing after it is read.
TEST(PeImage, RelocationsEndAtABlockOfSizeZero) {
  struct Case {
    const char* what;
    void (*apply)(ImageBuilder&);
    uint64_t expected;  // the DIR64 target at RVA 0x1380 afterwards
  };
  const Case cases[] = {
      // The block at 0x1300 (12 bytes), then 8 zero bytes in the directory.
      {"empty block after the last", [](ImageBuilder& b) { b.directory(kBaseReloc, 0x1300, 20); }, 0x180011100},
      // Garbage after the empty block is never read.
      {"garbage after an empty block",
       [](ImageBuilder& b) {
         b.directory(kBaseReloc, 0x1300, 28);
         b.at(0x1314, 0x1FFF0);
         b.at(0x1318, 0x5);
       },
       0x180011100},
      {"empty block first",
       [](ImageBuilder& b) {
         b.at(0x1300, 0);
         b.at(0x1304, 0);
       },
       0x180001100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    c.apply(b);
    auto image = b.mapped();
    const auto layout = readLayout(b.bytes);
    ASSERT_TRUE(layout) << layout.error;
    EXPECT_EQ(applyRelocations(image, *layout.value, 0x10000), std::nullopt);
    uint64_t target;
    std::memcpy(&target, &image[0x1380], 8);
    EXPECT_EQ(target, c.expected);
  }
}

// A TLS directory at RVA 0x1390: an 8-byte template at 0x13A0, 0x18 bytes of
// zero fill, the index slot at 0x13B0 and two callbacks listed at 0x13C0.
void addTls(ImageBuilder& b) {
  constexpr uint64_t base = 0x180000000;
  b.directory(kTls, 0x1390, 40);
  b.at64(0x1390, base + 0x13A0);
  b.at64(0x1390 + 8, base + 0x13A8);
  b.at64(0x1390 + 16, base + 0x13B0);
  b.at64(0x1390 + 24, base + 0x13C0);
  b.at(0x1390 + 32, 0x18);
  b.at64(0x13C0, base + 0x1100);
  b.at64(0x13C8, base + 0x1180);
}

TEST(PeImage, ReadsTheTlsDirectory) {
  ImageBuilder b;
  addTls(b);
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout);
  const auto tls = readTls(b.mapped(), *layout.value, 0x180000000);
  ASSERT_TRUE(tls) << tls.error;
  EXPECT_TRUE(tls.value->present);
  EXPECT_EQ(tls.value->templateRva, 0x13A0u);
  EXPECT_EQ(tls.value->templateSize, 8u);
  EXPECT_EQ(tls.value->zeroFill, 0x18u);
  EXPECT_EQ(tls.value->blockSize(), 0x20u);
  EXPECT_EQ(tls.value->indexRva, 0x13B0u);
  EXPECT_EQ(tls.value->callbacks, (std::vector<uint32_t>{0x1100, 0x1180}));

  ImageBuilder plain;
  const auto none = readTls(plain.mapped(), *readLayout(plain.bytes).value, 0x180000000);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value->present);
}

TEST(PeImage, RefusesTlsDirectoriesPointingOutside) {
  constexpr uint64_t base = 0x180000000;
  forEachBroken(
      {
          {"template starts below the image", [](ImageBuilder& b) { b.at64(0x1390, 0x1000); }},
          {"template ends past the image", [](ImageBuilder& b) { b.at64(0x1390 + 8, base + 0x2001); }},
          {"template ends before it starts", [](ImageBuilder& b) { b.at64(0x1390 + 8, base + 0x1390); }},
          {"index slot straddles the end", [](ImageBuilder& b) { b.at64(0x1390 + 16, base + 0x13FE); }},
          {"no index slot", [](ImageBuilder& b) { b.at64(0x1390 + 16, 0); }},
          {"callback outside the image", [](ImageBuilder& b) { b.at64(0x13C8, 0x7FF000000000); }},
          {"callback list below the image", [](ImageBuilder& b) { b.at64(0x1390 + 24, 0x1000); }},
          {"callback list runs off the end",
           [](ImageBuilder& b) {
             b.at64(0x1390 + 24, base + 0x13F8);
             b.at64(0x13F8, base + 0x1100);  // no terminator before the section ends
           }},
      },
      [](std::vector<uint8_t>& image, const Layout& layout) {
        image.resize(0x1400);  // the mapped image ends with the section here
        Layout shorter = layout;
        shorter.sizeOfImage = 0x1400;
        const auto tls = readTls(image, shorter, 0x180000000);
        EXPECT_FALSE(tls);
        EXPECT_NE(tls.error.find("TLS"), std::string::npos) << tls.error;
      },
      addTls);
}

TEST(PeImage, CertificateTableIsAFileOffsetNotAnRva) {
  ImageBuilder b;
  // A signature appended to the file, past SizeOfImage as RVAs go.
  b.directory(kSecurity, 0x2400, 0x1800);
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout) << layout.error;
}

TEST(PeImage, ImportTableWithoutTerminatorIsRefused) {
  ImageBuilder b;
  // Valid descriptors from RVA 0x1300 to the very end of the image, none of
  // them null, each with an (empty) thunk list of its own.
  b.directory(kBaseReloc, 0, 0);
  b.directory(kImport, 0x1300, 0x100);
  for (uint32_t d = 0x1300; d + 20 <= 0x1400; d += 20) {
    b.at(d, 0x1100 + (d - 0x1300) / 20 * 8);
    b.at(d + 12, 0x1230);
    b.at(d + 16, 0x1260);
  }
  for (uint32_t rva = 0x13FC; rva < 0x1400; rva += 4) b.at(rva, 0x1230);
  auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout);
  layout.value->sizeOfImage = 0x1400;  // the image ends with the section
  auto image = b.mapped();
  image.resize(0x1400);
  const auto imports = readImports(image, *layout.value);
  EXPECT_FALSE(imports);
  EXPECT_EQ(imports.error, "import table outside the image");
}

TEST(PeImage, SectionsMayFollowWithGaps) {
  ImageBuilder b;
  b.addSection(0x3000, 0x1800);  // a page left free after the first section
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout) << layout.error;
  EXPECT_EQ(layout.value->sections.size(), 2u);
}

TEST(PeImage, ExportsByOrdinalAndForwarded) {
  ImageBuilder b;
  b.at(0x1000 + 16, 5);  // ordinal base: the table's two functions are ordinals 5 and 6
  // "Entry" forwards to another module; the forwarder lies inside the export directory.
  b.directory(kExport, 0x1000, 0x70);
  std::memcpy(&b.bytes[b.raw(0x1058)], "KERNEL32.Sleep", 15);
  b.at(0x1044, 0x1058);
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout);
  const auto image = b.mapped();

  const auto byName = findExport(image, *layout.value, "Entry");
  ASSERT_TRUE(byName) << byName.error;
  EXPECT_EQ(byName.value->forwarder, "KERNEL32.Sleep");
  const struct {
    uint16_t ordinal;
    uint32_t rva;
    const char* forwarder;
  } found[] = {{5, 0x1100, ""}, {6, 0, "KERNEL32.Sleep"}};
  for (const auto& f : found) {
    SCOPED_TRACE(f.ordinal);
    const auto e = findExportByOrdinal(image, *layout.value, f.ordinal);
    ASSERT_TRUE(e) << e.error;
    EXPECT_EQ(e.value->rva, f.rva);
    EXPECT_EQ(e.value->forwarder, f.forwarder);
  }
  for (const uint16_t missing : {0, 4, 7, 0xFFFF}) EXPECT_FALSE(findExportByOrdinal(image, *layout.value, missing));
}

// A crafted file (fuzz/make_shared_thunk_lists.py): 5,000 import descriptors
// sharing one list of 4,000 thunks, 20 million imports from 134 KB.
TEST(PeImage, ImportDescriptorsSharingAThunkListAreRefusedAtOnce) {
  std::ifstream in(ZOLVA_FUZZ_CORPUS "/pe_image/shared_thunk_lists.dll", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 134144u);
  const auto layout = readLayout(file);
  ASSERT_TRUE(layout) << layout.error;
  std::vector<uint8_t> image(layout.value->sizeOfImage);
  std::memcpy(image.data(), file.data(), layout.value->sizeOfHeaders);
  for (const Section& s : layout.value->sections) {
    std::memcpy(image.data() + s.virtualAddress, file.data() + s.rawOffset, s.rawSize);
  }
  rusage before = {};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const auto imports = readImports(image, *layout.value);
  const auto took = std::chrono::steady_clock::now() - start;
  rusage after = {};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_FALSE(imports);
  EXPECT_EQ(imports.error, "import descriptors share a thunk list (KERNEL32.dll at 0x1300)");
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
}

TEST(PeImage, ImportThunkListsMayNotOverlap) {
  // Two descriptors: the second's list starts inside the first's, or the
  // first's starts inside the second's (read second), or both are the same.
  for (const auto& [first, second] :
       {std::pair{0x1240u, 0x1248u}, std::pair{0x1248u, 0x1240u}, std::pair{0x1240u, 0x1240u}}) {
    SCOPED_TRACE(second);
    ImageBuilder b;
    b.directory(kImport, 0x1300, 60);
    for (const auto& [d, list] : {std::pair{0x1300u, first}, std::pair{0x1314u, second}}) {
      b.at(d, list);
      b.at(d + 12, 0x1230);
      b.at(d + 16, 0x1260);
    }
    const auto layout = readLayout(b.bytes);
    ASSERT_TRUE(layout);
    const auto imports = readImports(b.mapped(), *layout.value);
    EXPECT_FALSE(imports);
    EXPECT_EQ(imports.error.rfind("import descriptors share a thunk list (KERNEL32.dll at ", 0), 0u) << imports.error;
  }
}

TEST(PeImage, ImportTableEndsAtADescriptorWithoutNameOrAddressTable) {
  const Breakage cases[] = {
      {"no address table", [](ImageBuilder& b) { b.at(0x1214 + 12, 0x1230); }},
      {"no name", [](ImageBuilder& b) { b.at(0x1214 + 16, 0x1260); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    b.at(0x1214, 0x1240);  // a second descriptor with a lookup table, and
    c.apply(b);            // a name or an address table, not both
    const auto layout = readLayout(b.bytes);
    ASSERT_TRUE(layout);
    const auto imports = readImports(b.mapped(), *layout.value);
    ASSERT_TRUE(imports) << imports.error;
    EXPECT_EQ(imports.value->size(), 1u);
  }
}

TEST(PeImage, MapsOnlyImagesAlignedToPages) {
  Layout l;
  l.sectionAlignment = 0x200;
  const auto reason = unmappableReason(l, 0x1000);
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "section alignment 0x200 is below the page size 0x1000; such images are not mapped from memory");
  for (const uint32_t alignment : {0x1000u, 0x10000u}) {
    l.sectionAlignment = alignment;
    EXPECT_FALSE(unmappableReason(l, 0x1000));
  }
}

TEST(PeImage, RandomBasesAreAlignedInRangeAndNeverPreferred) {
  constexpr uint64_t preferred = 0x10000000000;  // the lowest base the range has
  const uint64_t randoms[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x123456789ABCDEF0, 0x0123456789ABCDEF};
  for (const uint64_t r : randoms) {
    SCOPED_TRACE(r);
    const uint64_t base = randomImageBase(r, 0x2F000, preferred);
    EXPECT_EQ(base % 0x10000, 0u);
    EXPECT_GE(base, 0x10000000000u);
    EXPECT_LE(base + 0x2F000, 0x7F0000000000u);
    EXPECT_NE(base, preferred);
  }
  EXPECT_NE(randomImageBase(2, 0x2F000, preferred), randomImageBase(3, 0x2F000, preferred));
}

TEST(PeImage, StrippedImageCannotMove) {
  ImageBuilder b;
  b.put16(ImageBuilder::kNt + 22, 0x0001);
  auto image = b.mapped();
  const auto layout = readLayout(b.bytes);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(applyRelocations(image, *layout.value, 0x1000).has_value());
  EXPECT_FALSE(applyRelocations(image, *layout.value, 0).has_value());
}

}  // namespace
}  // namespace zolva::pe
