#include "core/startup.hpp"

#include <gtest/gtest.h>

#include "core/diagnostics.hpp"
#include "core/permissions.hpp"
#include "core/product.hpp"
#include "core/utf.hpp"

namespace zolva {
namespace {

TEST(ChooseStartup, TitleFollowsTheModeAlone) {
  struct Case {
    Options options;
    const char* title;
    const char* address;
  } cases[] = {
      {{}, "Zolva 掌柜", "https://shop.zolva.example"},
      {{true, false, ""}, "Zolva 管理后台", "https://admin.zolva.example/admin"},
      {{true, false, "https://x.example/a b"}, "Zolva 管理后台", "https://x.example/a%20b"},
      {{false, false, "http://x.example"}, "Zolva 掌柜", "https://shop.zolva.example"},
      {{true, false, "-admin"}, "Zolva 管理后台", "https://admin.zolva.example/admin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.url);
    const StartupValues v = chooseStartup(c.options);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.startAddress, c.address);
  }
  EXPECT_FALSE(chooseStartup({false, true, ""}).runShortcuts);
}

TEST(CenteredCoordinate, FloorsTowardMinusInfinity) {
  EXPECT_EQ(centeredCoordinate(1920, 1280), 320);
  EXPECT_EQ(centeredCoordinate(1080, 820), 130);
  EXPECT_EQ(centeredCoordinate(1366, 1280), 43);
  EXPECT_EQ(centeredCoordinate(768, 820), -26);
  EXPECT_EQ(centeredCoordinate(720, 820), -50);
  EXPECT_EQ(centeredCoordinate(1279, 1280), -1);
  EXPECT_EQ(centeredCoordinate(1277, 1280), -2);
}

TEST(Diagnostics, DateTimePrefix) {
  EXPECT_EQ(diagnosticLine({2026, 1, 2, 3, 4, 5}, "Result: 80070002"), "2026/01/02 03:04:05 Result: 80070002\n");
  EXPECT_EQ(hex08(0x80070002u), "80070002");
  EXPECT_EQ(hex08(0x1u), "00000001");
}

TEST(Product, FixedTexts) {
  EXPECT_EQ(kMissingRuntimeNotice.size(), 267u);
  EXPECT_EQ(kBridgeScript.size(), 64u);
  EXPECT_EQ(std::string(kShopTitle).size() + 4, 16u);
  EXPECT_EQ(std::string(kAdminTitle).size() + 4, 22u);
}

TEST(Permissions, ClipboardOnlyForOurOwnPages) {
  const auto trusted = trustedOrigins("https://custom.example:8443/x");
  struct Case {
    int kind;
    const char* uri;
    int state;
  } cases[] = {
      {6, "https://shop.zolva.example/page", 1},
      {6, "https://admin.zolva.example/admin", 1},
      {6, "https://custom.example:8443/other", 1},
      {6, "https://custom.example/", 0},
      {6, "https://evil.example/", 0},
      {6, "http://shop.zolva.example/", 0},
      {6, "", 0},
      {2, "https://shop.zolva.example/", 0},
      {1, "https://shop.zolva.example/", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(permissionState(c.kind, c.uri, trusted), c.state);
  }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16ToUtf8(u"a\xD800"
                        "b"),
            "a\uFFFDb");
  EXPECT_EQ(utf16ToUtf8(u"\xDC00"), "\uFFFD");
  EXPECT_EQ(utf16ToUtf8(u"\xD83D\xDE00"), "😀");
  EXPECT_EQ(utf8ToUtf16("掌😀"), u"掌😀");
  EXPECT_EQ(utf8ToUtf16("\xff"), u"\uFFFD");
}

}  // namespace
}  // namespace zolva
