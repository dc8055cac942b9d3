#include "core/question_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolva {
namespace {

// Keys going down at times after the question opened at 0, and which of them
// answer (when the test looks again at `checkAtMs`, long after the last).
struct Scenario {
  const char* name;
  std::vector<uint64_t> keysAtMs;
  std::vector<uint64_t> answering;
};

// Plays the keys as the hook sees them: before each key (and at every
// millisecond in between, as a timer would) a held key that is due passes.
std::vector<uint64_t> answers(const std::vector<uint64_t>& keys) {
  QuestionKeys filter(0);
  std::vector<uint64_t> passed;
  std::optional<uint64_t> held;
  size_t next = 0;
  for (uint64_t now = 0; now < 20'000; ++now) {
    if (filter.heldKeyPasses(now)) passed.push_back(*held);
    while (next < keys.size() && keys[next] == now) {
      if (filter.keyDown(now)) held = now;
      ++next;
    }
  }
  return passed;
}

TEST(QuestionKeys, OnlyALoneKeyAfterTheFirstSecondAnswers) {
  const Scenario scenarios[] = {
      {"a scan as the question appears", {5, 15, 25, 35, 45}, {}},
      {"a scan two seconds later", {2000, 2010, 2020, 2030, 2040}, {}},
      {"a lone key after a quiet second", {1500}, {1500}},
      {"a lone key within the first second", {999}, {}},
      {"exactly at one second", {1000}, {1000}},
      {"a lone key well after a scan answers; the scan does not", {1200, 1210, 1220, 1800}, {1800}},
      {"a key 249 ms after another", {1500, 1749}, {}},
      {"a key 250 ms after another: both stand alone", {1500, 1750}, {1500, 1750}},
      {"a key in the first second makes the next one close", {900, 1100}, {}},
      {"two lone keys far apart", {1500, 4000}, {1500, 4000}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(answers(s.keysAtMs), s.answering);
  }
}

TEST(QuestionKeys, AHeldKeyPassesOnceAndSaysWhenItWill) {
  QuestionKeys filter(0);
  EXPECT_FALSE(filter.msUntilHeldKeyPasses(1500).has_value());
  ASSERT_TRUE(filter.keyDown(1500));
  EXPECT_EQ(filter.msUntilHeldKeyPasses(1600), 150u);
  EXPECT_FALSE(filter.heldKeyPasses(1749));
  EXPECT_TRUE(filter.heldKeyPasses(1750));
  EXPECT_FALSE(filter.heldKeyPasses(1800));
  EXPECT_FALSE(filter.msUntilHeldKeyPasses(1800).has_value());
}

}  // namespace
}  // namespace zolva
