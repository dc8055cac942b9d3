// A page that hangs or keeps crashing: the user is asked, in a message box
// owned by the window, whether to reload it; the question is paced, takes
// answers from a person only (real keyboard and mouse input), and is
// withdrawn when the page it was about goes; a crashed renderer is reloaded
// by itself only a few times a minute; every report writes a line that says
// what the runtime knows, and only the live web view's reports act.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// The question exactly as the stand-in logs the program's MessageBoxW call.
std::string questionLine() {
  return "MessageBox owner=webview caption=" + rig::escapedUtf16("Zolva 掌柜") + " flags=134 text=" +
         rig::escapedUtf16(
             "页面出了问题，没有响应。点“是”重新加载，点“否”继续等待。\n"
             "\n"
             "The page has stopped responding. Press Yes to reload it, or No to keep waiting.");
}

TEST(PageRecovery, AloneAsksOnceAtATimeReloadsOnYesAndWaitsAMinuteAfterNo) {
  Case c("hung_page_question");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "yes,no,no",
                        .pageScript = "processfailed 2\n"
                                      "+processfailed 2\n"  // back to back: one question
                                      "waitbox\n"           // Yes
                                      "processfailed 2\n"
                                      "waitbox\n"  // No
                                      "clock 50000\n"
                                      "processfailed 2\n"  // within a minute of No: nothing
                                      "clock 20000\n"
                                      "processfailed 2\n"  // a minute after No: asked again
                                      "waitbox\n"          // No
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>(5, "Web view process failed: kind 2"));
  const std::string q = questionLine();
  const std::vector<std::string> expected = {
      "Page.processfailed 2",     "Page.processfailed 2", q, "MessageBox answer=6",
      "WebView.Reload WebView#1", "Page.processfailed 2", q, "MessageBox answer=7",
      "Page.processfailed 2",     "Page.processfailed 2", q, "MessageBox answer=7",
  };
  EXPECT_EQ(o.stubLines({"Page.processfailed", "MessageBox", "WebView.Reload"}), expected);
  // The box itself, as the user sees it: Yes and No, No the default, with an icon, owned.
  EXPECT_EQ(o.dialog.find("window class=#32770 title=Zolva 掌柜 owner=1\n"), 0u) << o.dialog;
  EXPECT_NE(o.dialog.find("control class=Button id=6 text=&Yes\n"), std::string::npos) << o.dialog;
  EXPECT_NE(o.dialog.find("control class=Button id=7 text=&No default=1\n"), std::string::npos);
  EXPECT_EQ(o.dialog.find("control class=Button id=2 "), std::string::npos);  // no Cancel
  EXPECT_NE(o.dialog.find(" icon=1\n"), std::string::npos);
}

TEST(PageRecovery, ARendererThatKeepsCrashingIsReloadedThreeTimesAMinuteThenAsks) {
  Case c("hung_page_crashes");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "no",
                        .pageScript = "processfailed 1\nprocessfailed 1\nprocessfailed 1\nprocessfailed 1\n"
                                      "waitbox\n"
                                      "processfailed 1\n"  // beyond the budget, within a minute of No
                                      "clock 60000\n"
                                      "processfailed 1\n"  // the budget has room again
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  const std::vector<std::string> expected = {
      "Page.processfailed 1", "WebView.Reload WebView#1", "Page.processfailed 1", "WebView.Reload WebView#1",
      "Page.processfailed 1", "WebView.Reload WebView#1", "Page.processfailed 1", questionLine(),
      "MessageBox answer=7",  "Page.processfailed 1",     "Page.processfailed 1", "WebView.Reload WebView#1",
  };
  EXPECT_EQ(o.stubLines({"Page.processfailed", "MessageBox", "WebView.Reload"}), expected);
}

TEST(PageRecovery, ABrowserExitOrACloseWhileTheQuestionIsOpen) {
  const struct {
    const char* what;
    const char* dialog;
    const char* script;
    std::vector<std::string> after;  // from the question on
  } cases[] = {
      // The browser process exits while the user reads: the question is
      // withdrawn (its box closes unanswered), and only then, from the
      // program's own loop, the web view is rebuilt; the new page is a fresh
      // load, nothing reloads it.
      {"rebuild",
       "yes:1500",
       "processfailed 2\nwait 200\nprocessfailed 0\nwaitbox\nclose\n",
       {questionLine(), "Page.processfailed 0", "MessageBox answer=0", "Controller.Close",
        "WebView.Navigate https://shop.zolva.example", "Page.close"}},
      // The window closes under the question: the process ends there, and
      // nothing more reaches the runtime.
      {"close", "", "processfailed 2\nwait 200\nclose\n", {questionLine(), "Page.close"}},
  };
  Case c("hung_page_interrupted");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = t.dialog, .pageScript = t.script});
    EXPECT_EQ(o.exitCode, 0);
    const auto seen = o.stubLines(
        {"MessageBox", "Page.processfailed 0", "Page.close", "Controller.Close", "WebView.Navigate", "WebView.Reload"},
        o.stubIndex("MessageBox owner="));
    ASSERT_EQ(seen.size(), t.after.size()) << ::testing::PrintToString(seen);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].rfind(t.after[i], 0), 0u) << seen[i];
  }
}

TEST(PageRecovery, ARendererExitReloadsOnceOthersAreOnlyReported) {
  Case c("failure_kinds");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 1\nprocessfailed 4\nprocessfailed 6\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 1", "Web view process failed: kind 4",
                                      "Web view process failed: kind 6"}));
  EXPECT_EQ(o.stubIndex("MessageBox "), -1);
  EXPECT_EQ(o.stubCount("WebView.Reload"), 1);
  EXPECT_EQ(o.stub[o.stubIndex("Page.processfailed 1") + 1], "WebView.Reload WebView#1");
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 1);
  EXPECT_EQ(o.stubCount("Controller.Close"), 0);
}

TEST(PageRecovery, TheFailureLineSaysWhatTheRuntimeKnows) {
  Case c("failure_line");
  c.installRuntime();
  const auto o =
      c.run({.commandLine = "Zolva.exe -no-shortcut",
             .dialog = "no",
             .pageScript = "processfailed 1 | 3 c0000428 | 渲染 Renderer | C:\\Program Files\\Guard 安全\\hook64.dll\n"
                           "processfailed 4 | 2 80000003 | Audio Service\n"
                           "processfailed 4 | 0 1 | \n"
                           "processfailed 2 | 1 103 |  | \n"
                           "processfailed 1\n"
                           "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  // Every interface the program asked for is released: the stand-in's
  // arguments report a leak as a fault, which fails the run.
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{
                "Web view process failed: kind 1, reason 3, exit code c0000428, process 渲染 Renderer, module "
                "C:\\Program Files\\Guard 安全\\hook64.dll",
                "Web view process failed: kind 4, reason 2, exit code 80000003, process Audio Service",
                "Web view process failed: kind 4, reason 0, exit code 00000001",
                "Web view process failed: kind 2, reason 1, exit code 00000103",
                "Web view process failed: kind 1",
            }));
}

TEST(PageRecovery, AReportFromAClosedWebViewOnlyWritesItsLine) {
  Case c("report_from_closed_view");
  c.installRuntime();
  // After a rebuild, the first web view, closed, reports its browser's exit
  // and a hang: neither rebuilds, asks or counts.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nwait 300\nprocessfailedold 0\nprocessfailedold 2\n"
                                      "processfailedold 0\nprocessfailedold 0\nwait 500\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Web view process failed: kind 2", "Web view process failed: kind 0",
                                      "Web view process failed: kind 0"}));
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  EXPECT_EQ(o.stubCount("Controller.Close"), 1);
  EXPECT_FALSE(o.stubHas("MessageBox"));
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
}

TEST(PageRecovery, AloneOnlyALoneKeyAfterAQuietSecondOrAClickAnswersTheQuestion) {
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
    EXPECT_EQ(o.stubCount("MessageBox owner="), 1);
    EXPECT_EQ(o.stubCount("WebView.Reload"), t.reloads);
    EXPECT_EQ(o.stubCount("View.char"), 0) << "no key went past the box";
    ASSERT_EQ(o.orderFault({"Page.box open", "Page.box "}), "");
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

TEST(PageRecovery, AloneQuestionKeysAreJudgedByWhenTheyWereTypedFromWhenTheBoxAppeared) {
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
    EXPECT_EQ(o.stubCount("MessageBox owner="), 1);
    EXPECT_EQ(o.stubCount("WebView.Reload"), t.answer == 6 ? 1 : 0);
    EXPECT_EQ(o.stubCount("View.char"), 0) << "no key went past the box";
    ASSERT_EQ(o.orderFault({"Page.box open", "Page.box "}), "");
    const int box = o.stubIndex("Page.box ", o.stubIndex("Page.box open") + 1);
    ASSERT_GE(box, 0);
    EXPECT_EQ(o.stub[box], t.answer ? "Page.box closed" : "Page.box open");
    const int answered = o.stubIndex("MessageBox answer=");
    ASSERT_GE(answered, 0);
    EXPECT_EQ(o.stub[answered], "MessageBox answer=" + std::to_string(t.answer ? t.answer : 7));
    if (!t.answer) EXPECT_GT(answered, o.stubIndex("Page.clickbutton 7")) << "closed by the click, not by a key";
  }
}

TEST(PageRecovery, AloneABrowserExitWithdrawsTheQuestionAndTheRebuildFollowsFromTheProgramsOwnLoop) {
  Case c("question_withdrawn");
  c.installRuntime();
  // The question is open when the browser exits; once the new page has
  // loaded, the page hangs again and is asked about again.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 2\nwaitopen\nwait 300\nprocessfailed 0\n"
                                      "processfailed 2\nwaitopen\nclickbutton 7\nwait 300\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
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

}  // namespace

namespace {

// A key held down repeats, as a real keyboard repeats it (after a delay,
// about every 33 ms): the key that answers stays the one that answers, and
// answers on its release, as a button does; Y (the Yes mnemonic) answers
// once.
TEST(PageRecovery, AloneAKeyHeldDownAnswersOnItsReleaseThoughTheKeyboardRepeatsIt) {
  const struct {
    const char* name;
    const char* hold;
    int answer;
  } cases[] = {
      {"Space held 900 ms, repeating after 500 ms", "holdkey space 900 500 33", 7},
      {"Space held 400 ms, repeating after 250 ms", "holdkey space 400 250 33", 7},
      {"Y held 900 ms, repeating after 500 ms", "holdkey y 900 500 33", 6},
  };
  Case c("question_key_repeat");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run(
        {.commandLine = "Zolva.exe -no-shortcut",
         .pageScript = std::string("processfailed 2\nwaitopen\nwait 1300\n") + t.hold + "\nwait 1500\nbox\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(o.stubIndex("Page.key repeated "), -1) << "the key did not repeat";
    EXPECT_EQ(o.stubLines({"MessageBox answer="}),
              std::vector<std::string>{"MessageBox answer=" + std::to_string(t.answer)});
    EXPECT_EQ(o.stubCount("WebView.Reload"), t.answer == 6 ? 1 : 0);
    EXPECT_EQ(o.stubLines({"Page.box"}).back(), "Page.box closed");
    if (t.answer == 7) {
      const long released = o.timingMs("key-released");
      const long closed = o.timingMs("box-closed");
      ASSERT_GE(released, 0);
      EXPECT_GE(closed, released - 50) << "No before the release";
      EXPECT_LT(closed - released, 500);
    }
  }
}

// A renderer exit with the question open withdraws it (the page it was about
// crashed) and reloads, counted as any crash; no minute of silence follows.
TEST(PageRecovery, ARendererExitWithTheQuestionOpenWithdrawsItAndReloads) {
  Case c("question_renderer_exit");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "no:1500",  // the second box; the first is withdrawn sooner
                        .pageScript = "processfailed 2\nwaitopen\nwait 300\nprocessfailed 1\nwaitbox\n"
                                      "processfailed 2\nwaitbox\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  const std::string q = questionLine();
  const std::vector<std::string> expected = {
      "Page.processfailed 2", q, "Page.processfailed 1", "WebView.Reload WebView#1", "MessageBox answer=0",
      "Page.processfailed 2", q, "MessageBox answer=7",
  };
  EXPECT_EQ(o.stubLines({"Page.processfailed", "MessageBox owner=web", "MessageBox answer", "WebView.Reload"}),
            expected);
}

// A crashed frame shows the runtime's error page inside a page that may hold
// an open sale: the user is asked, in a text of its own, and No leaves the
// page as it is.
TEST(PageRecovery, ACrashedFrameIsAskedAboutInItsOwnWords) {
  Case c("frame_crashed");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "no",
                        .pageScript = "processfailed 3\nwaitopen\nwaitbox\nprocessfailed 3\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  const std::string frame =
      "MessageBox owner=webview caption=" + rig::escapedUtf16("Zolva 掌柜") + " flags=134 text=" +
      rig::escapedUtf16(
          "页面的一部分停止了工作。点“是”重新加载整个页面，点“否”保持现状。\n"
          "\n"
          "A part of the page has stopped working. Press Yes to reload the whole page, or No to leave it "
          "as it is.");
  EXPECT_EQ(o.stubLines({"Page.processfailed", "MessageBox owner=", "MessageBox answer", "WebView.Reload"}),
            (std::vector<std::string>{"Page.processfailed 3", frame, "MessageBox answer=7", "Page.processfailed 3"}));
}

// A No holds for the page it was about: after a browser exit and a rebuild,
// the new page's hang is asked about.
TEST(PageRecovery, ANoEndsWithThePageItWasAbout) {
  Case c("question_no_then_rebuild");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "no,no",
                        .pageScript = "processfailed 2\nwaitbox\nprocessfailed 2\n"  // the same page: not asked
                                      "wait 200\nprocessfailed 0\n+nopause\nwait 1500\n"
                                      "processfailed 2\nwaitopen\nwaitbox\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
  EXPECT_EQ(o.orderFault({"MessageBox answer=7", "Page.processfailed 2", "Page.processfailed 0", "WebView.Navigate",
                          "Page.processfailed 2", "MessageBox owner=webview", "MessageBox answer=7"}),
            "");
  EXPECT_EQ(o.stubCount("MessageBox owner=webview"), 2);
}

}  // namespace
