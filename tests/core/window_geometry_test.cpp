/*
 * Checks how a window rectangle is fitted into a work area. fitInside keeps a rectangle that fits
 * and otherwise shrinks it as needed and centres it; keepCornerOfPlacement first gives the
 * placement a new outer size, then applies the same rule in coordinates that count from the work
 * area's corner.
 */
#include "core/window_geometry.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

struct Placement {
  const char* what;
  Rect wanted;
  Rect workArea;
  Rect expected;
};

TEST(WindowGeometry, KeepsWhatFitsAndCentresTheLargestThatFitsOtherwise) {
  // Outer sizes as Windows 10 gives them for a 1280 x 820 client: 1296 x 859.
  const Placement cases[] = {
      {"full HD keeps the exact place", {320, 130, 1616, 989}, {0, 0, 1920, 1040}, {320, 130, 1616, 989}},
      {"touching every edge still fits", {0, 0, 1366, 728}, {0, 0, 1366, 728}, {0, 0, 1366, 728}},
      {"1366 x 768 with a taskbar", {43, -26, 1339, 833}, {0, 0, 1366, 728}, {35, 0, 1331, 728}},
      {"1280 x 720: both sides shrink", {0, -50, 1296, 809}, {0, 0, 1280, 680}, {0, 0, 1280, 680}},
      {"small enough but off the edge moves only", {-10, 10, 790, 610}, {0, 0, 1024, 728}, {112, 64, 912, 664}},
      {"taskbar on the left", {43, -26, 1339, 833}, {60, 0, 1366, 768}, {65, 0, 1361, 768}},
      {"work area on a negative origin", {-1500, 0, -200, 900}, {-1600, 0, -100, 800}, {-1500, 0, -200, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For 1366 x 768 with a taskbar, the 1296 x 859 window is cut to 728 high and centred: left is
    // (1366 - 1296) / 2 = 35.
    const Rect got = fitInside(c.wanted, c.workArea);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.width(), c.expected.width());
    EXPECT_EQ(got.height(), c.expected.height());
  }
}

TEST(WindowGeometry, RestoredPlacementCountsFromTheWorkArea) {
  // A maximised start: the restored placement is in workspace coordinates.
  const Placement cases[] = {
      {"no taskbar: the same as the screen", {320, 130, 1600, 950}, {0, 0, 1920, 1080}, {320, 130, 1616, 989}},
      {"taskbar on top", {320, 90, 1600, 910}, {0, 40, 1920, 1080}, {320, 90, 1616, 949}},
      {"taskbar on the left, too tall for the work area", {10, 0, 1290, 820}, {60, 0, 1366, 768}, {5, 0, 1301, 768}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the left and top of wanted survive, as the size becomes 1296 x 859. In the last case
    // 859 exceeds 768, so the window is centred in the 1306 wide area: (1306 - 1296) / 2 = 5, not
    // 65, because the result leaves out the area's own offset of 60.
    EXPECT_EQ(keepCornerOfPlacement(c.wanted, 1296, 859, c.workArea), c.expected);
  }
}

}  // namespace
}  // namespace zolva
