#include "core/question_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zolva {
namespace {

// A key as the thread sees it: typed (queued) at one time, judged when the
// thread gets to it, which is later when the thread was held up.
struct Key {
  Key(uint64_t typed) : typedAtMs(typed), judgedAtMs(typed) {}  // judged at once
  Key(uint64_t typed, uint64_t judged) : typedAtMs(typed), judgedAtMs(judged) {}
  uint64_t typedAtMs;
  uint64_t judgedAtMs;
  uint64_t judged() const { return judgedAtMs; }
};

// Keys after the box opened at `openedAtMs` (0 unless given), and the typed
// times of those that answer.
struct Scenario {
  const char* name;
  std::vector<Key> keys;
  std::vector<uint64_t> answering;
  std::optional<uint64_t> openedAtMs = 0;  // never opened when empty
};

// Plays the keys as the filter does: a key that the thread gets to first
// lets a held key pass by its own typed time, then is judged; in between, a
// timer lets a due held key pass, unless a key already waits in the queue.
std::vector<uint64_t> answers(const Scenario& s) {
  QuestionKeys filter;
  std::vector<uint64_t> passed;
  std::optional<uint64_t> held;
  size_t next = 0;
  for (uint64_t now = 0; now < 20'000; ++now) {
    if (s.openedAtMs && now == *s.openedAtMs) filter.opened(now);
    const bool waiting = next < s.keys.size() && s.keys[next].typedAtMs <= now;
    if (!waiting && filter.heldKeyPasses(now)) passed.push_back(*held);
    while (next < s.keys.size() && s.keys[next].judged() == now) {
      const uint64_t typed = s.keys[next].typedAtMs;
      if (filter.heldKeyPasses(typed)) passed.push_back(*held);
      if (filter.keyDown(typed)) held = typed;
      ++next;
    }
  }
  return passed;
}

TEST(QuestionKeys, OnlyALoneKeyAfterTheFirstSecondAnswers) {
  const Scenario scenarios[] = {
      {"a scan as the question appears", {{5}, {15}, {25}, {35}, {45}}, {}},
      {"a scan two seconds later", {{2000}, {2010}, {2020}, {2030}, {2040}}, {}},
      {"a lone key after a quiet second", {{1500}}, {1500}},
      {"a lone key within the first second", {{999}}, {}},
      {"exactly at one second", {{1000}}, {1000}},
      {"a lone key well after a scan answers; the scan does not", {{1200}, {1210}, {1220}, {1800}}, {1800}},
      {"a key 249 ms after another", {{1500}, {1749}}, {}},
      {"a key 250 ms after another: both stand alone", {{1500}, {1750}}, {1500, 1750}},
      {"a key in the first second makes the next one close", {{900}, {1100}}, {}},
      {"two lone keys far apart", {{1500}, {4000}}, {1500, 4000}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(answers(s), s.answering);
  }
}

TEST(QuestionKeys, KeysAreJudgedByWhenTheyWereTypedAndFromWhenTheBoxOpened) {
  const Scenario scenarios[] = {
      // The thread held up 300 ms right after a scan's first key: the scan's
      // keys still follow it closely, by their own times.
      {"a held-up scan", {{2000, 2300}, {2020, 2300}, {2040, 2300}, {2060, 2300}}, {}},
      {"a held-up scan whose keys reach the thread one by one",
       {{2000, 2300}, {2020, 2301}, {2040, 2302}, {2060, 2303}},
       {}},
      // Two deliberate keys 300 ms apart, both seen late: both answer.
      {"two lone keys seen late", {{2000, 2600}, {2300, 2600}}, {2000, 2300}},
      // Typed in the box's first second, judged after it: too soon.
      {"typed early, seen late", {{1900, 2200}}, {}, 1000},
      // Seen after the first second counted from the call, but the box
      // appeared later: the second counts from the box.
      {"a box slow to appear: 0.8 s after it", {{1100}}, {}, 300},
      {"a box slow to appear: 1.5 s after it", {{1800}}, {1800}, 300},
      {"a key before the box opened makes the next one close", {{250}, {1300}}, {1300}, 300},
      {"typed before the box opened, far from the next", {{100}, {1400}}, {1400}, 300},
      {"a box that never became active", {{1500}, {3000}}, {}, std::nullopt},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(answers(s), s.answering);
  }
}

TEST(QuestionKeys, AHeldKeyPassesOnceAndSaysWhenItWill) {
  QuestionKeys filter;
  filter.opened(0);
  filter.opened(1000);  // only the first counts
  EXPECT_FALSE(filter.msUntilHeldKeyPasses(1500).has_value());
  ASSERT_TRUE(filter.keyDown(1500));
  EXPECT_EQ(filter.msUntilHeldKeyPasses(1600), 150u);
  EXPECT_FALSE(filter.heldKeyPasses(1749));
  EXPECT_TRUE(filter.heldKeyPasses(1750));
  EXPECT_FALSE(filter.heldKeyPasses(1800));
  EXPECT_FALSE(filter.msUntilHeldKeyPasses(1800).has_value());
}

// A key held down repeats (after 250 ms to 1 s, then every 33 ms or so).
TEST(QuestionKeys, TheKeyboardsRepeatsChangeNothingOfTheKeyThatAnswers) {
  QuestionKeys filter;
  filter.opened(0);
  ASSERT_TRUE(filter.keyDown(1500));
  // Repeats of the key held back, before and after it passed: it passes
  // once, by its own time, and stays the key that answers.
  filter.repeated(1750, true);
  EXPECT_TRUE(filter.heldKeyPasses(1750));
  for (uint64_t t = 1783; t < 2400; t += 33) filter.repeated(t, true);
  EXPECT_FALSE(filter.heldKeyPasses(2400));
  // The next lone key stands alone by the last real key, not by the repeats.
  EXPECT_TRUE(filter.keyDown(2450));
  // A scan's key held down: its repeats stay typing, and a lone key among
  // them answers nothing.
  QuestionKeys scan;
  scan.opened(0);
  (void)scan.keyDown(2000);
  EXPECT_FALSE(scan.keyDown(2010));
  ASSERT_TRUE(scan.keyDown(2400));  // another key, after a quiet moment
  scan.repeated(2500, false);       // the scan's key still repeating
  EXPECT_FALSE(scan.heldKeyPasses(2700));
}

TEST(QuestionKeys, MessageTimesComeOntoTheRulesClock) {
  EXPECT_EQ(messageTimeOnClock(1'000, 1'500, 1'500), 1'000u);
  EXPECT_EQ(messageTimeOnClock(1'500, 1'500, 1'500), 1'500u);
  // The rule's clock need not be the tick itself: only the message's age counts.
  EXPECT_EQ(messageTimeOnClock(1'000, 1'500, 90'000), 89'500u);
  // The 32-bit tick wrapped between the message and now.
  EXPECT_EQ(messageTimeOnClock(0xFFFFFF00u, 100, 1'000'000), 1'000'000u - 356);
  // A time that would lie before the clock began.
  EXPECT_EQ(messageTimeOnClock(0xFFFFFF00u, 100, 50), 0u);
}

}  // namespace
}  // namespace zolva
