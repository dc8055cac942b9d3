/*
 * Checks that a diagnostic line gets a zero-padded date and time in front and a newline at the
 * end.
 */
#include "core/diagnostics.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(Diagnostics, DateTimePrefix) {
  EXPECT_EQ(diagnosticLine({2026, 1, 2, 3, 4, 5}, "Result: 80070002"), "2026/01/02 03:04:05 Result: 80070002\n");
  EXPECT_EQ(hex08(0x80070002u), "80070002");
  EXPECT_EQ(hex08(0x1u), "00000001");
}

}  // namespace
}  // namespace zolva
