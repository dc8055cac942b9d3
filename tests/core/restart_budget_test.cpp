#include "core/restart_budget.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(RestartBudget, AllowsThreeWithinAMinuteNotFour) {
  RestartBudget budget(3, 60'000);
  EXPECT_TRUE(budget.allow(1'000));
  EXPECT_TRUE(budget.allow(2'000));
  EXPECT_TRUE(budget.allow(30'000));
  EXPECT_FALSE(budget.allow(60'999));  // the fourth within 60 s of the first
}

TEST(RestartBudget, OldFailuresStopCounting) {
  RestartBudget budget(3, 60'000);
  EXPECT_TRUE(budget.allow(0));
  EXPECT_TRUE(budget.allow(10'000));
  EXPECT_TRUE(budget.allow(20'000));
  EXPECT_TRUE(budget.allow(60'000));  // the first is exactly a minute old
  EXPECT_TRUE(budget.allow(70'000));
  EXPECT_FALSE(budget.allow(75'000));
  // A failure a day later starts afresh.
  EXPECT_TRUE(budget.allow(86'400'000));
}

}  // namespace
}  // namespace zolva
