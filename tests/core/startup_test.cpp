/*
 * Checks how the parsed options become a window title, a start address and the choice to run the
 * shortcut step, and how a window is centred on a screen.
 */
#include "core/startup.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(ChooseStartup, TitleFollowsTheModeAlone) {
  // An address that normalizeStartAddress would reject, such as the http one or "-admin", falls
  // back to the default of the chosen mode; a usable one is written out in normalized form.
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

// Half the difference, rounded down: 1277 - 1280 is -3, whose half -1.5 gives -2, where plain
// integer division would give -1.
TEST(CenteredCoordinate, FloorsTowardMinusInfinity) {
  EXPECT_EQ(centeredCoordinate(1920, 1280), 320);
  EXPECT_EQ(centeredCoordinate(1080, 820), 130);
  EXPECT_EQ(centeredCoordinate(1366, 1280), 43);
  EXPECT_EQ(centeredCoordinate(768, 820), -26);
  EXPECT_EQ(centeredCoordinate(720, 820), -50);
  EXPECT_EQ(centeredCoordinate(1279, 1280), -1);
  EXPECT_EQ(centeredCoordinate(1277, 1280), -2);
}

}  // namespace
}  // namespace zolva
