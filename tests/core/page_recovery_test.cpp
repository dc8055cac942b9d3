/*
 * Plays timed sequences of renderer exits, hangs and answers through PageRecovery and checks
 * whether each report leads to a reload, a question or nothing. The times come from the steps, so
 * a whole day passes without waiting. Two limits work together: three reloads within a sliding
 * minute, and a minute without a new question after a No. A question stays open until answered or
 * withdrawn is called, and meanwhile no second one is asked.
 */
#include "core/page_recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolva {
namespace {

// One step of a day: a report or an answer at a time on a fake clock, and
// what the policy must decide for a report.
enum class Event { Exit, Hang, Yes, No, Withdrawn };
// The expected action is compared only for Exit and Hang; the other events leave it at its
// default.
struct Step {
  Event event;
  uint64_t atMs;
  PageAction expected = PageAction::Nothing;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

constexpr auto Nothing = PageAction::Nothing;
constexpr auto Reload = PageAction::Reload;
constexpr auto Ask = PageAction::Ask;

// Both minutes end exactly at 60,000 ms. An exit at 60,000 no longer counts the one at 0, so it is
// the third in the window and reloads; at 65,000 three are still inside and the policy asks. A No
// at 50,000 silences a hang at 109,999 but not at 110,000.
TEST(PageRecovery, Scenarios) {
  const Scenario scenarios[] = {
      {"three crashes a minute reload, the fourth asks",
       {{Event::Exit, 0, Reload},
        {Event::Exit, 10'000, Reload},
        {Event::Exit, 20'000, Reload},
        {Event::Exit, 30'000, Ask}}},
      {"the window slides: a crash a minute after the first reloads again",
       {{Event::Exit, 0, Reload},
        {Event::Exit, 10'000, Reload},
        {Event::Exit, 20'000, Reload},
        {Event::Exit, 60'000, Reload},
        {Event::Exit, 65'000, Ask}}},
      {"a hang asks at once; a second hang while the question is open only reports",
       {{Event::Hang, 0, Ask}, {Event::Hang, 1'000, Nothing}}},
      {"No holds for a minute after the answer, not after the question",
       {{Event::Hang, 0, Ask},
        {Event::No, 50'000},
        {Event::Hang, 100'000, Nothing},
        {Event::Hang, 109'999, Nothing},
        {Event::Hang, 110'000, Ask}}},
      {"Yes lets the next hang ask at once", {{Event::Hang, 0, Ask}, {Event::Yes, 1'000}, {Event::Hang, 2'000, Ask}}},
      {"crashes within budget reload while a question is open, and count",
       {{Event::Hang, 0, Ask},
        {Event::Exit, 1'000, Reload},
        {Event::Exit, 2'000, Reload},
        {Event::Exit, 3'000, Reload},
        {Event::Exit, 4'000, Nothing},
        {Event::No, 5'000},
        {Event::Exit, 6'000, Nothing}}},
      {"a crash beyond the budget within a minute of No only reports",
       {{Event::Exit, 0, Reload},
        {Event::Exit, 1'000, Reload},
        {Event::Exit, 2'000, Reload},
        {Event::Exit, 3'000, Ask},
        {Event::No, 4'000},
        {Event::Exit, 5'000, Nothing},
        {Event::Exit, 64'000, Reload}}},
      {"a withdrawn question starts no minute: the next hang asks at once",
       {{Event::Hang, 0, Ask},
        {Event::No, 1'000},
        {Event::Hang, 70'000, Ask},
        {Event::Withdrawn, 71'000},
        {Event::Hang, 72'000, Ask}}},
      {"a day later everything starts afresh", {{Event::Hang, 0, Ask}, {Event::No, 0}, {Event::Hang, 86'400'000, Ask}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // One policy lives through all steps of a scenario, because each decision depends on the
    // reports and answers before it.
    PageRecovery policy;
    for (size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      switch (step.event) {
        case Event::Exit:
          EXPECT_EQ(policy.rendererExited(step.atMs), step.expected);
          break;
        case Event::Hang:
          EXPECT_EQ(policy.unresponsive(step.atMs), step.expected);
          break;
        case Event::Yes:
        case Event::No:
          // An answer needs an open question. If the policy never asked, the remaining steps mean
          // nothing, so the whole test ends here.
          ASSERT_TRUE(policy.questionOpen());
          policy.answered(step.event == Event::Yes, step.atMs);
          break;
        case Event::Withdrawn:
          ASSERT_TRUE(policy.questionOpen());
          policy.withdrawn();
          EXPECT_FALSE(policy.questionOpen());
          break;
      }
      // The reverse isn't checked for the other actions, since a reload or a bare report may
      // happen while an earlier question is still open.
      if (step.expected == Ask) {
        EXPECT_TRUE(policy.questionOpen());
      }
    }
  }
}

}  // namespace
}  // namespace zolva
