// What the built Zolva.exe promises, read from the file itself: the
// mitigations Windows applies to it, relocations, no writable code, the stack
// protector, and imports from Windows system DLLs alone. Checked for the
// executable without a built-in loader and for those with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pe_image.hpp"

namespace {

using zolva::pe::Layout;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The executable laid out as the system loader maps it.
struct Image {
  Layout layout;
  std::vector<uint8_t> bytes;
};

Image load(const std::string& path) {
  const std::string file = readFile(path);
  const auto layout = zolva::pe::readLayout({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
  if (!layout) throw std::runtime_error(path + ": " + layout.error);
  Image image{*layout.value, std::vector<uint8_t>(layout.value->sizeOfImage)};
  std::memcpy(image.bytes.data(), file.data(), image.layout.sizeOfHeaders);
  for (const auto& s : image.layout.sections) {
    std::memcpy(image.bytes.data() + s.virtualAddress, file.data() + s.rawOffset, s.rawSize);
  }
  return image;
}

constexpr uint32_t kExecute = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr uint32_t kWrite = 0x80000000;    // IMAGE_SCN_MEM_WRITE
constexpr uint32_t kShared = 0x10000000;   // IMAGE_SCN_MEM_SHARED

// How many call or jump instructions lead to libssp's __stack_chk_fail, the
// routine that ends the process when a function finds its stack guard
// overwritten. It is found by the message it writes, which it loads with
// "lea rcx, [rip + message]" a few bytes after its start.
int stackProtectorChecks(const Image& image) {
  const std::string message = "*** stack smashing detected ***";
  const auto& b = image.bytes;
  // Every copy of the message (an embedded loader image may hold one too).
  std::vector<int64_t> messages;
  for (auto at = b.begin(); (at = std::search(at, b.end(), message.begin(), message.end())) != b.end(); ++at) {
    messages.push_back(at - b.begin());
  }
  std::vector<int64_t> loads;  // where code loads a copy's address
  for (const auto& s : image.layout.sections) {
    if (!(s.characteristics & kExecute)) continue;
    for (uint64_t at = s.virtualAddress; at + 7 <= uint64_t{s.virtualAddress} + s.virtualSize; ++at) {
      int32_t displacement;
      std::memcpy(&displacement, &b[at + 3], 4);
      const int64_t target = static_cast<int64_t>(at) + 7 + displacement;
      if (b[at] == 0x48 && b[at + 1] == 0x8D && b[at + 2] == 0x0D &&
          std::find(messages.begin(), messages.end(), target) != messages.end()) {
        loads.push_back(static_cast<int64_t>(at));
      }
    }
  }
  int calls = 0;
  for (const auto& s : image.layout.sections) {
    if (!(s.characteristics & kExecute)) continue;
    for (uint64_t at = s.virtualAddress; at + 5 <= uint64_t{s.virtualAddress} + s.virtualSize; ++at) {
      if (b[at] != 0xE8 && b[at] != 0xE9) continue;
      int32_t displacement;
      std::memcpy(&displacement, &b[at + 1], 4);
      const int64_t target = static_cast<int64_t>(at) + 5 + displacement;
      calls +=
          std::any_of(loads.begin(), loads.end(), [&](int64_t load) { return target < load && load - target <= 16; });
    }
  }
  return calls;
}

// The Windows system DLLs the README lists as the executable's only imports.
const std::vector<std::string> kSystemDlls = {"ADVAPI32.dll", "KERNEL32.dll", "USER32.dll", "msvcrt.dll", "ole32.dll"};

class Executable : public testing::TestWithParam<const char*> {};

TEST_P(Executable, KeepsItsPromises) {
  const std::string path = GetParam();
  if (readFile(path).empty()) GTEST_SKIP() << path << " was not built";
  const Image image = load(path);
  const Layout& l = image.layout;

  // ASLR with a 64-bit base, DEP, and no compatibility shims for terminal servers.
  const struct {
    uint16_t flag;
    const char* name;
  } mitigations[] = {
      {0x0040, "DYNAMIC_BASE"}, {0x0020, "HIGH_ENTROPY_VA"}, {0x0100, "NX_COMPAT"}, {0x8000, "TERMINAL_SERVER_AWARE"}};
  for (const auto& m : mitigations) EXPECT_TRUE(l.dllCharacteristics & m.flag) << m.name;

  // Relocations, so that Windows can place it anywhere, and a base above 4 GiB.
  EXPECT_FALSE(l.relocationsStripped);
  EXPECT_GT(l.directories[zolva::pe::kBaseReloc].size, 0u);
  EXPECT_GT(l.imageBase, 0xFFFFFFFFull);

  for (const auto& s : l.sections) {
    SCOPED_TRACE("section at RVA " + std::to_string(s.virtualAddress));
    EXPECT_FALSE((s.characteristics & kWrite) && (s.characteristics & kExecute)) << "writable code";
    EXPECT_FALSE((s.characteristics & kWrite) && (s.characteristics & kShared)) << "shared writable data";
  }

  // Functions with local arrays check their stack guard (a few dozen here).
  EXPECT_GE(stackProtectorChecks(image), 20);

  const auto imports = zolva::pe::readImports(image.bytes, l);
  ASSERT_TRUE(imports) << imports.error;
  for (const auto& m : *imports.value) {
    EXPECT_NE(std::find(kSystemDlls.begin(), kSystemDlls.end(), m.dll), kSystemDlls.end()) << m.dll;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Executable,
                         testing::Values(ZOLVA_DIST "/Zolva.exe", ZOLVA_WIN_BUILD "/embedded/Zolva.exe",
                                         ZOLVA_WIN_BUILD "/microsoft/Zolva.exe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0   ? "WithoutLoader"
                                              : info.index == 1 ? "WithTheStandInLoader"
                                                                : "WithMicrosoftsLoader");
                         });

// The check finds nothing where there is nothing: a test DLL built without
// the stack protector.
TEST(ExecutableCheck, FindsNoStackProtectorWhereThereIsNone) {
  EXPECT_EQ(stackProtectorChecks(load(ZOLVA_WIN_BUILD "/standins/subpage_image.dll")), 0);
}

}  // namespace
