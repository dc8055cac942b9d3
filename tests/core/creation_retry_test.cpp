/*
 * Checks which failed creation attempts are tried again and when. Failures go to a CreationRetry
 * in time order, and the returned plan is compared with the expected one; an empty result means
 * the failure stands. The object remembers what it has counted, so calls on one object depend on
 * those before them and must keep their order. Times are plain millisecond values handed in, so
 * the tests don't wait for them.
 */
#include "core/creation_retry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zolva {
namespace {

constexpr auto kEnvironment = CreationStep::Environment;
constexpr auto kController = CreationStep::Controller;

// Leaves the other members at their defaults, so equality also shows that the plan awaits no
// browser's end.
RetryPlan after(uint64_t ms) { return RetryPlan{ms}; }

TEST(CreationRetry, EveryFailureIsTriedAgainButTwo) {
  const struct {
    uint32_t code;
    bool atEnvironment, atController;
  } cases[] = {
      // Microsoft: retry a controller "unless the error code is ERROR_INVALID_STATE".
      {0x8007139F, true, false},
      // E_ABORT: the window is gone.
      {0x80004004, false, false},
      // The field's commonest codes, access denied, a runtime that failed
      // after it was found, and near neighbours of the two that stand.
      {0x80080005, true, true},
      {0x80004005, true, true},
      {0x80010108, true, true},
      {0x800705B4, true, true},
      {0x80070002, true, true},
      {0x80070005, true, true},
      {0x80070070, true, true},
      {0x8007139E, true, true},
      {0x80004003, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(isPassingCreationFailure(kEnvironment, c.code), c.atEnvironment);
    EXPECT_EQ(isPassingCreationFailure(kController, c.code), c.atController);
    // A new object for the row, so tries counted for earlier codes can't affect the answer.
    CreationRetry retry;
    EXPECT_EQ(retry.retryAfter({kEnvironment, c.code, 0}).has_value(), c.atEnvironment);
  }
}

TEST(CreationRetry, PassingFailuresAreTriedTwiceAfterOneAndThreeSeconds) {
  const struct {
    CreationStep step;
    uint32_t code;
  } cases[] = {
      {kEnvironment, 0x8007139F}, {kEnvironment, 0x80080005}, {kController, 0x80010108}, {kController, 0x800705B4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CreationRetry retry;
    // The pause runs from the failure, not from the planned time: 10'000 + 1'000, then 11'500 +
    // 3'000. The third failure finds both tries used up.
    EXPECT_EQ(retry.retryAfter({c.step, c.code, 10'000}), after(11'000));
    EXPECT_EQ(retry.retryAfter({c.step, c.code, 11'500}), after(14'500));
    EXPECT_EQ(retry.retryAfter({c.step, c.code, 14'600}), std::nullopt);
  }
}

// Two tries cover both steps together. The failures at 0 and 2'000 use them, the two between stand
// without using one, and so the last is refused although its code could otherwise be tried again.
TEST(CreationRetry, TheBudgetCountsEveryFailureOfOneCreation) {
  CreationRetry retry;
  EXPECT_TRUE(retry.retryAfter({kEnvironment, 0x8007139F, 0}).has_value());
  EXPECT_EQ(retry.retryAfter({kController, 0x8007139F, 1'500}), std::nullopt);  // stands at this step, using nothing
  EXPECT_EQ(retry.retryAfter({kController, 0x80004004, 1'600}), std::nullopt);  // and so does E_ABORT
  EXPECT_TRUE(retry.retryAfter({kController, 0x80070005, 2'000}).has_value());
  EXPECT_EQ(retry.retryAfter({kEnvironment, 0x800705B4, 5'000}), std::nullopt);
}

TEST(CreationRetry, AFailedControllerWaitsForItsBrowserAtMostFiveSeconds) {
  CreationRetry retry;
  // The last flag says that the failed browser's end can be reported. In the expected plan the
  // first number is the failure plus the pause, the last the failure plus 5 s.
  CreationFailure failure{kController, 0x80010108, 10'000, false, true};
  // The later of the pause and the browser's end, at most 5 s after the failure.
  EXPECT_EQ(retry.retryAfter(failure), (RetryPlan{11'000, RetryAwaits::FailedBrowserEnd, 15'000}));
  failure.atMs = 20'000;
  EXPECT_EQ(retry.retryAfter(failure), (RetryPlan{23'000, RetryAwaits::FailedBrowserEnd, 25'000}));
  EXPECT_EQ(retry.retryAfter(failure), std::nullopt);
  // An environment that can't report its end: the pause alone.
  CreationRetry older;
  EXPECT_EQ(older.retryAfter({kController, 0x80010108, 0, false, false}), after(1'000));
}

// A rebuild after the browser failed at 100 s.
TEST(CreationRetry, ARebuildWaitsForItsOldBrowserUpToThirtySecondsWithoutCounting) {
  struct Attempt {
    CreationStep step;
    uint64_t failedAtMs;
    uint32_t code;
    bool oldBrowserEnding;
    std::optional<RetryPlan> plan;
  };
  // The 30 s run from the browser's failure at 100'000, so they end at 130'000. Until then, while
  // the old browser is ending, an environment failure with the folder in use is tried again after
  // 1 s and leaves the two counted tries untouched. From 130'000 on, the usual pauses of 1 s and 3
  // s apply. At 129'500 the pause reaches past the limit, so the latest time moves along to
  // 130'500.
  const struct {
    const char* what;
    std::vector<Attempt> attempts;
  } cases[] = {
      {"the folder in use until the browser ends 12 s later",
       {{kEnvironment, 105'000, 0x8007139F, true, RetryPlan{106'000, RetryAwaits::OldBrowserEnd, 130'000}},
        {kEnvironment, 106'000, 0x8007139F, true, RetryPlan{107'000, RetryAwaits::OldBrowserEnd, 130'000}},
        {kEnvironment, 107'000, 0x8007139F, true, RetryPlan{108'000, RetryAwaits::OldBrowserEnd, 130'000}}}},
      {"a browser that never ends: counted from 30 s on",
       {{kEnvironment, 105'000, 0x8007139F, true, RetryPlan{106'000, RetryAwaits::OldBrowserEnd, 130'000}},
        {kEnvironment, 130'000, 0x8007139F, true, after(131'000)},
        {kEnvironment, 131'000, 0x8007139F, true, after(134'000)},
        {kEnvironment, 134'000, 0x8007139F, true, std::nullopt}}},
      {"a failure just before 30 s waits its second",
       {{kEnvironment, 129'500, 0x8007139F, true, RetryPlan{130'500, RetryAwaits::OldBrowserEnd, 130'500}}}},
      {"once the browser has ended, the folder in use counts",
       {{kEnvironment, 101'000, 0x8007139F, false, after(102'000)},
        {kEnvironment, 102'000, 0x8007139F, false, after(105'000)},
        {kEnvironment, 105'000, 0x8007139F, false, std::nullopt}}},
      {"other codes count while it ends",
       {{kEnvironment, 101'000, 0x80080005, true, after(102'000)},
        {kEnvironment, 102'000, 0x8007139F, true, RetryPlan{103'000, RetryAwaits::OldBrowserEnd, 130'000}},
        {kEnvironment, 103'000, 0x80080005, true, after(106'000)},
        {kEnvironment, 106'000, 0x80080005, true, std::nullopt}}},
      {"a controller refused with the folder in use stands", {{kController, 101'000, 0x8007139F, true, std::nullopt}}},
      // A Fixed Version runtime's loader reports the folder in use so.
      {"the environment failing with 80070002 waits too",
       {{kEnvironment, 105'000, 0x80070002, true, RetryPlan{106'000, RetryAwaits::OldBrowserEnd, 130'000}},
        {kEnvironment, 106'000, 0x80070002, true, RetryPlan{107'000, RetryAwaits::OldBrowserEnd, 130'000}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One object serves the whole list of attempts, since the count has to carry over between
    // them.
    CreationRetry retry(100'000);
    for (const Attempt& a : c.attempts) {
      SCOPED_TRACE(a.failedAtMs);
      EXPECT_EQ(retry.retryAfter({a.step, a.code, a.failedAtMs, a.oldBrowserEnding}), a.plan);
    }
  }
}

TEST(CreationRetry, AFirstCreationHasNoOldBrowserToWaitFor) {
  CreationRetry retry;
  // The flag for an ending old browser is set, yet without a start time it has no effect: the plan
  // is the ordinary first pause, 5'000 + 1'000.
  EXPECT_EQ(retry.retryAfter({kEnvironment, 0x8007139F, 5'000, true}), after(6'000));
}

}  // namespace
}  // namespace zolva
