/*
 * Checks that toHex treats the width as a minimum, so 0xABC at width 2 stays abc instead of losing
 * a digit.
 */
#include "core/hex.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(Hex, LowerCaseDigitsPaddedToTheWidth) {
  const struct {
    uint64_t value;
    int width;
    const char* text;
  } cases[] = {
      {0, 1, "0"},     {0, 8, "00000000"}, {0x7e, 8, "0000007e"}, {0x8007139F, 8, "8007139f"},
      {0x1F, 2, "1f"}, {0x5, 2, "05"},     {0xABC, 2, "abc"},     {UINT64_MAX, 1, "ffffffffffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(toHex(c.value, c.width), c.text);
}

}  // namespace
}  // namespace zolva
