// The resource section of the built Zolva.exe, read from the file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "core/pe_image.hpp"
#include "wine_rig.hpp"

namespace {

using Key = std::tuple<int, int, int>;  // type, id, language

struct Resources {
  // The map sorts by type, then id, then language, and the test of the exact resource list relies
  // on that order.
  std::map<Key, std::string> data;
};

// Copies the bytes because a field in the file may lie at an address not aligned for a direct
// read. The value is taken in the machine's byte order, little-endian as in PE files. The caller
// keeps o + 4 within s.
uint32_t u32(const std::string& s, size_t o) {
  uint32_t v;
  std::memcpy(&v, s.data() + o, 4);
  return v;
}
uint16_t u16(const std::string& s, size_t o) {
  uint16_t v;
  std::memcpy(&v, s.data() + o, 2);
  return v;
}

// Flattens the resource tree into one map. Directory offsets inside the tree count from its root,
// while the data entries hold RVAs, so the two are turned into file positions in different ways.
Resources readResources(const std::string& file) {
  const auto layout = zolva::pe::readLayout({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
  EXPECT_TRUE(layout) << layout.error;
  // Finds the section that holds the address and moves it to the section's place in the file. With
  // a section at RVA 0x3000 stored at 0x1200, RVA 0x3010 becomes 0x1210.
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (const auto& s : layout.value->sections) {
      if (rva >= s.virtualAddress && rva < s.virtualAddress + s.virtualSize)
        return rva - s.virtualAddress + s.rawOffset;
    }
    ADD_FAILURE() << "rva outside sections";
    // ADD_FAILURE marks the test as failed but doesn't leave the lambda, so a value is still
    // needed.
    return 0;
  };
  // Data directory 2 is the resource table in the PE format.
  const uint32_t rootRva = layout.value->directories[2].rva;
  const size_t root = offsetOf(rootRva);
  Resources out;
  // Three levels: type, id (name), language; every entry numbered.
  auto entries = [&](size_t dir) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    // A directory has a 16-byte header with the counts of named and numbered entries at 12 and 14,
    // then 8 bytes an entry. Entry 2 thus has its id at 32 and its offset at 36.
    const int count = u16(file, dir + 12) + u16(file, dir + 14);
    EXPECT_EQ(u16(file, dir + 12), 0) << "named entries";
    for (int i = 0; i < count; ++i) list.emplace_back(u32(file, dir + 16 + i * 8), u32(file, dir + 20 + i * 8));
    return list;
  };
  for (auto [type, typeDir] : entries(root)) {
    // The top bit of an offset marks a subdirectory and must be masked off: 0x80000030 leads to
    // root + 0x30.
    for (auto [id, idDir] : entries(root + (typeDir & 0x7FFFFFFF))) {
      for (auto [lang, dataEntry] : entries(root + (idDir & 0x7FFFFFFF))) {
        // At the language level the offset leads to a data entry, so no mask is applied. The entry
        // starts with the RVA of the bytes, followed by their size.
        const size_t e = root + dataEntry;
        out.data[{static_cast<int>(type), static_cast<int>(id), static_cast<int>(lang)}] =
            file.substr(offsetOf(u32(file, e)), u32(file, e + 4));
      }
    }
  }
  return out;
}

std::string exeBytes() { return rig::readFile(std::string(ZOLVA_DIST) + "/Zolva.exe"); }

TEST(Resources, HoldExactlyTheIconsVersionsAndManifest) {
  const Resources r = readResources(exeBytes());
  std::vector<Key> keys;
  for (const auto& [k, v] : r.data) keys.push_back(k);
  // Must be written in ascending order to match the map. An additional resource fails the test
  // just as a lost one does.
  const std::vector<Key> expected = {{3, 1, 0}, {3, 2, 0},  {3, 3, 0},  {3, 4, 0},     {3, 5, 0},
                                     {3, 6, 0}, {14, 1, 0}, {16, 1, 0}, {16, 1, 1033}, {24, 1, 1033}};
  EXPECT_EQ(keys, expected);
}

TEST(Resources, ManifestIsTheRepositoryFileByteForByte) {
  const Resources r = readResources(exeBytes());
  // at() throws when the key is absent, which gtest reports as a failure of this test.
  const std::string manifest = r.data.at({24, 1, 1033});
  EXPECT_EQ(manifest, rig::readFile(std::string(ZOLVA_SOURCE) + "/res/zolva.manifest"));
  EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", 0), 0u);
  // The comparison with the repository file would also pass if both had CRLF line ends, so that is
  // ruled out separately.
  EXPECT_EQ(manifest.find('\r'), std::string::npos);
  EXPECT_EQ(manifest.back(), '\n');
  for (const char* line : {
           "  <description>Zolva</description>\n\n",
           "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n",
           "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>\n",
           "      <dpiAwareness "
           "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">permonitorv2,system</dpiAwareness>\n",
           "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n",
           "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
           "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n",
       }) {
    EXPECT_NE(manifest.find(line), std::string::npos) << line;
  }
}

// One VS_VERSIONINFO node: key, value bytes, children.
struct Node {
  std::u16string key;
  // The raw bytes, so a text value is still UTF-16 with its terminator; wide() turns it into a
  // comparable string.
  std::string value;
  uint16_t type = 0;
  std::vector<Node> children;
};

// Reads one node and, by recursion, its children. The padding is worked out from offsets in s, so
// the block must begin at a multiple of four. next receives the node's end before padding.
Node parseNode(const std::string& s, size_t at, size_t& next) {
  Node n;
  const uint16_t length = u16(s, at);
  const uint16_t valueLength = u16(s, at + 2);
  n.type = u16(s, at + 4);
  size_t p = at + 6;
  while (u16(s, p) != 0) {
    n.key += static_cast<char16_t>(u16(s, p));
    p += 2;
  }
  // Skips the two-byte terminator and rounds up to a multiple of four. For VS_VERSION_INFO, 15
  // units from offset 6 end at 36, and the value starts at 40.
  p = (p + 2 + 3) & ~size_t{3};
  // Text nodes give their value length in UTF-16 units, binary ones in bytes: "1.0.0" with its
  // terminator is 6 units, so 12 bytes.
  const size_t valueBytes = n.type == 1 ? valueLength * 2 : valueLength;
  n.value = s.substr(p, valueBytes);
  p = (p + valueBytes + 3) & ~size_t{3};
  // The node's length covers its children too, so they are read until it is used up.
  while (p < at + length) {
    size_t after;
    n.children.push_back(parseNode(s, p, after));
    // A child's length leaves out the padding behind it, so the next child starts at the rounded
    // offset.
    p = (after + 3) & ~size_t{3};
  }
  next = at + length;
  return n;
}

std::u16string wide(const std::string& utf16) {
  std::u16string out(utf16.size() / 2, u'\0');
  std::memcpy(out.data(), utf16.data(), out.size() * 2);
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

TEST(Resources, VersionBlocksDifferOnlyInLanguage) {
  const Resources r = readResources(exeBytes());
  // The table key is language and code page in hex; the translation holds the language in its low
  // half and the code page in its high half. 1033 is 0x0409, hence 040904b0 and 0x04B00409.
  for (const auto& [language, table, translation] :
       {std::tuple{0, u"000004b0", 0x04B00000u}, std::tuple{1033, u"040904b0", 0x04B00409u}}) {
    SCOPED_TRACE(language);
    const std::string block = r.data.at({16, 1, language});
    size_t end;
    const Node root = parseNode(block, 0, end);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // 13 fields of four bytes. The loop below reads that many, so a shorter value must stop the
    // test first.
    ASSERT_EQ(root.value.size(), 52u);
    const uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(u32(root.value, i * 4), fixed[i]) << "fixed field " << i;
    ASSERT_EQ(root.children.size(), 2u);
    const Node& strings = root.children[0];
    EXPECT_EQ(strings.key, u"StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    EXPECT_EQ(strings.children[0].key, table);
    std::vector<std::pair<std::u16string, std::u16string>> values;
    for (const Node& s : strings.children[0].children) values.emplace_back(s.key, wide(s.value));
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"CompanyName", u"Zolva"},    {u"FileDescription", u"Zolva 掌柜"}, {u"FileVersion", u"1.0.0"},
        {u"LegalCopyright", u"Zolva"}, {u"OriginalFilename", u"Zolva.exe"}, {u"ProductName", u"Zolva 掌柜"},
        {u"ProductVersion", u"1.0.0"}};
    // Vectors are compared, so the strings must also stand in this order in the file.
    EXPECT_EQ(values, expected);
    const Node& vars = root.children[1];
    EXPECT_EQ(vars.key, u"VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(vars.children[0].key, u"Translation");
    EXPECT_EQ(u32(vars.children[0].value, 0), translation);
  }
  // Byte for byte the same but for the table key and the translation.
  std::string neutral = r.data.at({16, 1, 0});
  std::string english = r.data.at({16, 1, 1033});
  // The loop indexes both blocks by the length of the first.
  ASSERT_EQ(neutral.size(), english.size());
  size_t differing = 0;
  for (size_t i = 0; i < neutral.size(); ++i) differing += neutral[i] != english[i];
  EXPECT_EQ(differing, 4u);  // "0000" -> "0409": two UTF-16 units; translation 0x0000 -> 0x0409: two bytes
}

TEST(Resources, IconGroupListsSixCompletePngImages) {
  const Resources r = readResources(exeBytes());
  const std::string group = r.data.at({14, 1, 0});
  // A 6-byte header and 14 bytes for each of six images, 90 in all; entry 2 starts at 34.
  ASSERT_EQ(group.size(), 6u + 6 * 14);
  EXPECT_EQ(u16(group, 0), 0);
  EXPECT_EQ(u16(group, 2), 1);
  EXPECT_EQ(u16(group, 4), 6);
  const int sizes[] = {256, 64, 48, 32, 24, 16};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    const size_t e = 6 + i * 14;
    // The size field is a single byte, in which 256 is written as 0; the remainder gives 0 for 256
    // and leaves 64 to 16 as they are.
    EXPECT_EQ(static_cast<uint8_t>(group[e]), sizes[i] % 256);
    EXPECT_EQ(static_cast<uint8_t>(group[e + 1]), sizes[i] % 256);
    EXPECT_EQ(group[e + 2], 0);
    EXPECT_EQ(group[e + 3], 0);
    EXPECT_EQ(u16(group, e + 4), 1);
    EXPECT_EQ(u16(group, e + 6), 32);
    // The id ties the entry to its image, the type 3 resource read next.
    EXPECT_EQ(u16(group, e + 12), i + 1);
    const std::string png = r.data.at({3, i + 1, 0});
    EXPECT_EQ(u32(group, e + 8), png.size());
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, which covers the header
    // fields read below.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // PNG numbers are big-endian, so u32 won't do. The casts to uint8_t keep a byte above 0x7F
    // from being sign-extended.
    auto be32 = [&](size_t o) {
      return static_cast<uint32_t>(static_cast<uint8_t>(png[o]) << 24 | static_cast<uint8_t>(png[o + 1]) << 16 |
                                   static_cast<uint8_t>(png[o + 2]) << 8 | static_cast<uint8_t>(png[o + 3]));
    };
    EXPECT_EQ(be32(16), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // RGBA
    EXPECT_EQ(png[28], 0);  // not interlaced
    // The last chunk ends with its type and a four-byte checksum, so the type starts 8 bytes
    // before the end.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
}

TEST(Resources, WindowsReportsTheVersionInBothLanguages) {
  rig::Case c("resources_version");
  rig::Case probe("resources_probe_out");
  const std::string out = probe.win("version.txt");
  rig::runProgram({"C:\\t\\bin\\probe.exe", "version", c.win("app\\Zolva.exe"), out});
  // win() and host() name the same report file, one for the program that writes it and one for
  // this test.
  const std::string report = rig::readFile(probe.host("version.txt"));
  for (const char* block : {"[default]", "[0]", "[1033]"}) {
    const size_t at = report.find(block);
    ASSERT_NE(at, std::string::npos) << block << "\n" << report;
    // Cuts the report at the block's own translation line, so that strings of a later block can't
    // satisfy the checks for this one.
    const std::string section = report.substr(at, report.find("translation", at) - at);
    EXPECT_NE(section.find("fixed feef04bd 00010000.00000000 00010000.00000000\n"), std::string::npos) << section;
    EXPECT_NE(section.find("ProductName=Zolva 掌柜\n"), std::string::npos) << section;
    EXPECT_NE(section.find("FileVersion=1.0.0\n"), std::string::npos) << section;
    EXPECT_NE(section.find("OriginalFilename=Zolva.exe\n"), std::string::npos) << section;
  }
  EXPECT_NE(report.find("translation 0000 04b0"), std::string::npos) << report;
  EXPECT_NE(report.find("translation 0409 04b0"), std::string::npos) << report;
}

}  // namespace
