// A day's interruptions at the counter, with real keyboard and mouse input
// under Wine: a scan arriving as the hung-page question opens, a browser exit
// or a hung page while the window is being dragged, a switch to another
// program during a slow start, a minimise, and the end of the session. The
// tests with real input run alone, since another test's window could take
// the foreground or cover the caption.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(Question, OnlyALoneKeyAfterAQuietSecondOrAClickAnswersIt) {
  const struct {
    const char* name;
    const char* script;  // after the question has appeared
    int answer;          // the box's answer, 0 for still open at "box"
    int reloads;
  } cases[] = {
      // A scan as the box appears, and one with a Y (the Yes mnemonic) two
      // seconds later: both are dropped, and the box stays open.
      {"scans", "keys 10 4006{enter}\nwait 2000\nkeys 10 1Y23{enter}\nwait 800\nbox\nclickbutton 7\nwait 300\n", 0, 0},
      {"a lone Enter after a quiet second", "wait 1300\nkeys 0 {enter}\nwait 800\nbox\n", 7, 0},
      {"a lone Y after a quiet second", "wait 1300\nkeys 0 y\nwait 800\nbox\n", 6, 1},
      {"a click on Yes at once", "clickbutton 6\nwait 300\nbox\n", 6, 1},
  };
  Case c("question_keys");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .pageScript = std::string("processfailed 2\nwaitopen\n") + t.script + "close\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    EXPECT_EQ(o.stubCount("MessageBox owner="), 1);
    EXPECT_EQ(o.stubCount("WebView.Reload"), t.reloads);
    EXPECT_EQ(o.stubCount("View.char"), 0) << "no key went past the box";
    const int box = o.stubIndex("Page.box ", o.stubIndex("Page.box open") + 1);
    ASSERT_GE(box, 0);
    const int answered = o.stubIndex("MessageBox answer=");
    if (t.answer) {
      EXPECT_EQ(o.stub[box], "Page.box closed");
      ASSERT_GE(answered, 0);
      EXPECT_LT(answered, box);
      EXPECT_EQ(o.stub[answered], "MessageBox answer=" + std::to_string(t.answer));
    } else {
      EXPECT_EQ(o.stub[box], "Page.box open");
      // Closed by the click on No that follows, not by a key.
      EXPECT_GT(answered, o.stubIndex("Page.clickbutton 7"));
      EXPECT_EQ(o.stub[answered], "MessageBox answer=7");
    }
  }
}

TEST(Question, KeysAreJudgedByWhenTheyWereTypedFromWhenTheBoxAppeared) {
  const struct {
    const char* name;
    const char* runtime;
    const char* script;  // after the question has appeared
    int answer;          // the box's answer, 0 for still open at "box"
  } cases[] = {
      // The thread is held up 300 ms right after it took a scan's first key:
      // the Y stood alone only by when the thread got to the next key.
      {"a scan with the thread held up", "", "wait 1300\nstallkeys 300 10 Y123{enter}\nwait 1200\nbox\n", 0},
      // A Space held for 400 ms presses No when it is released.
      {"a held Space", "", "wait 1300\nholdkey space 400\nwait 900\nbox\n", 7},
      // The box took 500 ms to appear: its first second counts from then.
      {"a box slow to appear, a Y 0.8 s after it", "slow-box=500", "wait 800\nkeys 0 y\nwait 600\nbox\n", 0},
      {"a box slow to appear, a Y 1.5 s after it", "slow-box=500", "wait 1500\nkeys 0 y\nwait 600\nbox\n", 6},
  };
  Case c("question_key_times");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o =
        c.run({.commandLine = "Zolva.exe -no-shortcut",
               .pageScript = std::string("processfailed 2\nwaitopen\n") + t.script + "clickbutton 7\nwait 300\nclose\n",
               .runtime = t.runtime});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    EXPECT_EQ(o.stubCount("MessageBox owner="), 1);
    EXPECT_EQ(o.stubCount("WebView.Reload"), t.answer == 6 ? 1 : 0);
    EXPECT_EQ(o.stubCount("View.char"), 0) << "no key went past the box";
    const int box = o.stubIndex("Page.box ", o.stubIndex("Page.box open") + 1);
    ASSERT_GE(box, 0);
    EXPECT_EQ(o.stub[box], t.answer ? "Page.box closed" : "Page.box open");
    const int answered = o.stubIndex("MessageBox answer=");
    ASSERT_GE(answered, 0);
    EXPECT_EQ(o.stub[answered], "MessageBox answer=" + std::to_string(t.answer ? t.answer : 7));
    if (!t.answer) EXPECT_GT(answered, o.stubIndex("Page.clickbutton 7")) << "closed by the click, not by a key";
  }
}

TEST(Question, ABrowserExitWithdrawsItAndTheRebuildFollowsFromTheProgramsOwnLoop) {
  Case c("question_withdrawn");
  c.installRuntime();
  // The question is open when the browser exits; once the new page has
  // loaded, the page hangs again and is asked about again.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 2\nwaitopen\nwait 300\nprocessfailed 0\n"
                                      "processfailed 2\nwaitopen\nclickbutton 7\nwait 300\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  const int failed = o.stubIndex("Page.processfailed 0");
  const int withdrawn = o.stubIndex("MessageBox answer=0");
  const int requested = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", failed);
  ASSERT_GT(failed, 0);
  ASSERT_GT(withdrawn, failed) << "closed without an answer";
  ASSERT_GT(requested, withdrawn) << "the new environment only after the box closed";
  EXPECT_LT(o.timingMs("environment", failed) - o.timingMs("processfailed", failed - 1), 1000);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
  EXPECT_EQ(o.stubCount("WebView.Reload"), 0) << "the new page is a fresh load";
  // The next hang asks at once: the withdrawn question started no minute of silence.
  EXPECT_EQ(o.stubCount("MessageBox owner="), 2);
  EXPECT_EQ(o.stubLines({"MessageBox answer="}),
            (std::vector<std::string>{"MessageBox answer=0", "MessageBox answer=7"}));
}

TEST(Drag, ABrowserExitOrAHungPageWhileTheCaptionIsHeldWaitsForTheRelease) {
  Case c("drag_interrupted");
  c.installRuntime();
  const std::string press = "wait 300\npress caption\nwait 100\nmoveby 30 20\nwait 100\n";
  {
    SCOPED_TRACE("browser exit");
    const auto o =
        c.run({.commandLine = "Zolva.exe -no-shortcut",
               .pageScript = press + "processfailed 0\n+nopause\nwait 600\n"  // its exit event comes meanwhile
                                     "moveby 60 40\nwait 100\nrelease\nwait 800\ndescribe\n"
                                     "moveby 260 240\nwait 300\ndescribe\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    const int released = o.stubIndex("Page.release");
    ASSERT_GE(released, 0);
    EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
    EXPECT_GT(o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Page.processfailed 0")), released)
        << "the new environment was requested inside the drag";
    EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
    // The drag moved the window by the pointer's way; the pointer moving
    // afterwards, with no button held, leaves it there.
    const std::vector<std::string> windows = o.stubLines({"Page.window"});
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(windows[0].find(" rect=380,170,"), std::string::npos) << windows[0];
    EXPECT_NE(windows[1].find(" rect=380,170,"), std::string::npos) << windows[1];
  }
  {
    SCOPED_TRACE("hung page");
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          // Answered once the page script has seen the box open.
                          .dialog = "no:500",
                          .pageScript = press + "processfailed 2\nwait 600\nbox\nrelease\nwaitopen\nwaitbox\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    const int released = o.stubIndex("Page.release");
    ASSERT_GE(released, 0);
    EXPECT_LT(o.stubIndex("Page.box closed"), released);
    EXPECT_GT(o.stubIndex("MessageBox owner="), released);
    EXPECT_EQ(o.stubCount("MessageBox answer=7"), 1);
  }
}

TEST(Drag, AHangAndABrowserExitHeldByADragAskNothingAndRebuildAtTheRelease) {
  Case c("drag_hang_and_exit");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "wait 300\npress caption\nwait 100\nmoveby 30 20\nwait 100\n"
                                      "processfailed 2\n+processfailed 0\n+nopause\nwait 600\n"
                                      "release\nwait 800\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  const int released = o.stubIndex("Page.release");
  ASSERT_GE(released, 0);
  EXPECT_FALSE(o.stubHas("MessageBox")) << "a question about a page that is gone";
  EXPECT_GT(o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Page.processfailed 0")), released);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the new page loads at once";
}

TEST(Drag, ARebuildDueWhileTheQuestionsBoxIsDraggedWaitsForTheRelease) {
  Case c("drag_question_box");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 2\nwaitopen\nwait 300\npress boxcaption\nwait 100\n"
                                      "moveby 30 20\nwait 100\nprocessfailed 0\n+nopause\nwait 600\n"
                                      "moveby 60 40\nwait 100\nrelease\nwait 800\ndescribe\n"
                                      "moveby 260 240\nwait 300\ndescribe\nbox\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  EXPECT_TRUE(o.stubHas("Page.press boxcaption")) << "no such point";
  const int released = o.stubIndex("Page.release");
  ASSERT_GE(released, 0);
  const int rebuilt = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Page.processfailed 0"));
  EXPECT_GT(rebuilt, released) << "the new environment was requested inside the drag";
  EXPECT_GT(o.stubIndex("MessageBox answer=0"), o.stubIndex("Page.processfailed 0"));
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
  // Nothing follows the pointer once the button is up: the box is gone, and
  // the main window stays where it was.
  EXPECT_EQ(o.stubLines({"Page.box"}).back(), "Page.box closed");
  const std::vector<std::string> windows = o.stubLines({"Page.window"});
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0].find(" rect=320,130,"), std::string::npos) << windows[0];
  EXPECT_NE(windows[1].find(" rect=320,130,"), std::string::npos) << windows[1];
}

TEST(Switch, AnotherProgramInFrontKeepsTheKeyboardAfterASlowStartOrRebuild) {
  const struct {
    const char* name;
    const char* runtime;
    const char* script;  // before the check
    bool switched;
  } cases[] = {
      {"slow start, another program", "slow-controller#1=2500,other-program-during-controller#1", "", true},
      {"slow start", "slow-controller#1=2500", "", false},
      {"slow rebuild, another program", "slow-controller#2=2500", "processfailed 0\n+otherprogram\n", true},
      {"slow rebuild", "slow-controller#2=2500", "processfailed 0\n", false},
  };
  Case c("switch_away");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .pageScript = std::string(t.script) + "wait 300\nforeground\ntype 7\nwait 500\nclose\n",
                          .runtime = t.runtime});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    // The web view that became ready last: the first, or the rebuilt one.
    const int ready = o.stubIndex("Controller.get_CoreWebView2", t.script[0] ? o.stubIndex("Page.processfailed 0") : 0);
    ASSERT_GE(ready, 0);
    EXPECT_EQ(o.stubLines({"Controller.MoveFocus"}, ready).size(), t.switched ? 0u : 1u);
    EXPECT_TRUE(o.stubHas(t.switched ? "Page.foreground ZolvaOtherProgram" : "Page.foreground host"));
    EXPECT_EQ(o.stubCount("Other.char 7"), t.switched ? 1 : 0);
    EXPECT_EQ(o.stubCount("View.char 7"), t.switched ? 0 : 1);
  }
}

TEST(Switch, AMinimiseMovesNoFocus) {
  Case c("minimise");
  c.installRuntime();
  // The window is active when its minimise button is clicked. Minimising
  // activates no other window by itself under Wine: another window is
  // clicked right after, as Windows would activate one.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "wait 300\nclick other\nwait 300\nclick caption\nwait 400\n"
                                      "click minbutton\n+click other\nwait 400\ndescribe\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  const int minimised = o.stubIndex("Page.click minbutton");
  ASSERT_GE(minimised, 0);
  EXPECT_EQ(o.stub[minimised], "Page.click minbutton");
  EXPECT_NE(o.stub[o.stubIndex("Page.window", minimised)].find(" iconic=1 "), std::string::npos);
  EXPECT_EQ(o.stubLines({"Controller.MoveFocus"}, minimised).size(), 0u);
}

TEST(SessionEnd, WindowsOrAnInstallerEndingTheSessionClosesTheProgram) {
  // The session ends just as the page hangs and the browser exits (a log-off
  // ends it): nothing more starts.
  const std::string interrupted = "+processfailed 2\n+processfailed 0\nwait 1000\nprocessfailed 2\n";
  const struct {
    const char* name;
    std::string script;
    bool ends;
  } cases[] = {
      {"shut-down", "endsession 1 0\n" + interrupted, true},
      {"log-off", "endsession 1 80000000\n" + interrupted, true},
      {"an installer's Restart Manager", "endsession 1 1\n" + interrupted, true},
      {"a cancelled end", "endsession 0 1\nwait 500\ndescribe\nclose\n", false},
  };
  Case c("session_end");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "no", .pageScript = t.script});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    EXPECT_TRUE(o.stubHas("Page.queryendsession answer=1"));
    EXPECT_EQ(o.stubHas("Page.window"), !t.ends) << "the program kept running";
    if (!t.ends) continue;
    EXPECT_FALSE(o.stubHas("MessageBox"));
    EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 1);
    EXPECT_EQ(o.stubCount("Page.processfailed"), 2) << "the process went on after the session's end";
    const long endAt = o.timingMs("processfailed");
    ASSERT_GE(endAt, 0);
    EXPECT_LT(o.lifetimeMs - endAt, 2000);
  }
}

}  // namespace
