// A day of use: the runtime's processes failing, answers during modal loops,
// the window closed while the web view is made, and small screens.
#include <gtest/gtest.h>

#include <algorithm>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// The test reads the recorded calls as one ordered list: each lookup starts after the previous
// match, so a call made during the first creation can't stand in for one of the rebuild.
TEST(ProcessFailure, BrowserExitRecreatesTheWebViewAndDropsOldAnswers) {
  Case c("failure_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut -url https://example.com/till",
                        .pageScript = "message {\"id\":11}\n"
                                      "+processfailed 0\n"
                                      "message {\"id\":12}\n"
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Web view process failed: kind 0"});
  const int failed = o.stubIndex("Page.processfailed 0");
  // An index of -1 means not found. The search below would then start at 0 and match the first
  // creation's calls, so the test stops here.
  ASSERT_GE(failed, 0);
  // The whole creation again, with the same user data folder, then the start address.
  const std::string created = o.stub[o.stubIndex("CreateCoreWebView2EnvironmentWithOptions ")];
  int last = failed;
  for (const std::string& step :
       {std::string("Controller.Close"), created, std::string("Environment.CreateCoreWebView2Controller class=webview"),
        std::string("WebView.add_WebMessageReceived"), std::string("WebView.add_PermissionRequested"),
        std::string("WebView.add_ProcessFailed"), std::string("WebView.AddScriptToExecuteOnDocumentCreated"),
        std::string("Controller.put_Bounds 0,0,1280,820"), std::string("Settings.put_AreDefaultContextMenusEnabled 0"),
        std::string("Settings.put_AreDevToolsEnabled 0"), std::string("WebView.Navigate https://example.com/till")}) {
    // Searching from last + 1 makes the order part of the check: a step recorded before its
    // predecessor isn't found, and its -1 fails the comparison.
    const int at = o.stubIndex(step, last + 1);
    EXPECT_GT(at, last) << step;
    // A step that isn't found leaves last where it was, so the remaining steps are still searched
    // from the last good position and get their own messages.
    last = std::max(at, last);
  }
  // The new web view's bridge works; the answer queued for the dead one never runs.
  const int echo = o.stubIndex("WebView.PostWebMessageAsString {\"id\":12}", last);
  EXPECT_GT(echo, last);
  EXPECT_GT(o.stubIndex(rig::answerLine("12"), echo), echo);
  // Message 11 was sent before the failure, so its answer belongs to the closed web view and must
  // appear nowhere in the record, before or after the rebuild.
  EXPECT_EQ(o.stubIndex(rig::answerLine("11")), -1);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 2);
}

// One row: the fault to inject, then the exit code, the diagnostics in order and whether a notice
// is shown.
struct RecreationFailure {
  const char* fail;
  int exitCode;
  std::vector<std::string> lines;
  // A row that leaves this out gets false, by aggregate initialization; the create#2 row sets it.
  bool notice;
};

// Each fault is numbered #2, so the first web view comes up whole and the fault strikes the one
// made after the browser exit.
TEST(ProcessFailure, RecreationThatFailsEndsLikeTheFirstCreation) {
  const RecreationFailure cases[] = {
      {"environment#2=80004005", 1, {"Web view process failed: kind 0", "Creating environment failed with 80004005"}},
      {"controller#2=80004005", 1, {"Web view process failed: kind 0", "Creating controller failed with 80004005"}},
      {"get-settings#2=80004002",
       1,
       {"Web view process failed: kind 0", "ICoreWebView2::get_Settings failed with 80004002"}},
      {"create#2=80070002", 0, {"Web view process failed: kind 0", "Result: 80070002"}, true},
  };
  Case c("failure_recreation");
  c.installRuntime();
  for (const auto& f : cases) {
    SCOPED_TRACE(f.fail);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .dialog = "cancel",
                          .pageScript = "processfailed 0\nclose\n",
                          .fail = f.fail});
    EXPECT_EQ(o.exitCode, f.exitCode);
    EXPECT_EQ(rig::diagnostics(o.stderrText), f.lines);
    // Comparing two bools checks both directions: the notice must appear where the row expects it,
    // and must stay away in the other rows.
    EXPECT_EQ(o.dialog.find("title=Zolva 掌柜") != std::string::npos, f.notice) << o.dialog;
    // The one navigation is that of the first web view; a second would mean the failed rebuild
    // still went on to load the page.
    EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
  }
}

TEST(ProcessFailure, FourBrowserExitsWithinAMinuteEndTheProcess) {
  Case c("failure_repeated");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nprocessfailed 0\nprocessfailed 0\nprocessfailed 0\nclose\n"});
  // A run ended by the script's close gives 0, as in the tests above and below. 1 shows that the
  // program ended itself on the fourth failure.
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Browser process keeps failing"}));
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 4);  // the first and three recreations
}

TEST(ProcessFailure, RendererExitReloadsOnceOthersAreOnlyReported) {
  Case c("failure_kinds");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 1\nprocessfailed 3\nprocessfailed 6\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 1", "Web view process failed: kind 3",
                                      "Web view process failed: kind 6"}));
  EXPECT_EQ(o.stubIndex("MessageBox "), -1);
  EXPECT_EQ(o.stubCount("WebView.Reload"), 1);
  // The very next recorded call must be the reload, and on WebView#1: the same web view is kept,
  // not replaced. With the count of one above, kinds 3 and 6 cause no reload.
  EXPECT_EQ(o.stub[o.stubIndex("Page.processfailed 1") + 1], "WebView.Reload WebView#1");
  // The one environment is that of the start, so none of these kinds leads to a rebuild.
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 1);
  EXPECT_EQ(o.stubCount("Controller.Close"), 0);
}

// Message 5 is sent while the modal loop runs and message 6 after it, so the two answers show that
// delivery works inside the loop and goes on working in the ordinary one.
TEST(ModalLoop, AnswersRunWhileAModalLoopRuns) {
  Case c("modal_loops");
  c.installRuntime();
  for (const std::string loop : {"messagebox", "move"}) {
    SCOPED_TRACE(loop);
    const auto o =
        c.run({.commandLine = "Zolva.exe -no-shortcut",
               .pageScript = "modal " + loop + "\nmessage {\"id\":5}\nendmodal\nmessage {\"id\":6}\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    const int begin = o.stubIndex("Page.modal begin");
    const int answered = o.stubIndex(rig::answerLine("5"));
    const int end = o.stubIndex("Page.modal end");
    // Needed before the comparison below, since any answer found would count as later than a begin
    // of -1.
    ASSERT_GE(begin, 0);
    EXPECT_GT(answered, begin);
    EXPECT_LT(answered, o.stubIndex("Page.endmodal"));  // before anything else ends the loop
    EXPECT_GT(end, answered);
    EXPECT_EQ(o.stubCount(rig::answerLine("5")), 1);  // and only once, though the loop's own turn follows
    EXPECT_GT(o.stubIndex(rig::answerLine("6")), end);
  }
}

// Each point closes the window at another stage of the creation. No page script is given, as the
// run must end before a page is loaded.
TEST(CloseDuringCreation, EndsQuietlyWithoutTouchingTheWindowAgain) {
  const char* points[] = {
      "close-instead-of-environment",  // before the environment completes
      "close-before-environment",      // with the environment's completion already queued
      "close-before-ready",            // between the two completions
      "close-before-controller",       // with the controller's completion already queued
  };
  Case c("close_during_creation");
  c.installRuntime();
  for (const char* point : points) {
    SCOPED_TRACE(point);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel", .fail = point});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.stderrText, "");
    EXPECT_EQ(o.dialog, "");
    // rfind with position 0 tests for a prefix, so this fails on a line that starts with
    // AFTER-DESTROY and not on one that has the word further in.
    for (const auto& line : o.stub) EXPECT_EQ(line.rfind("AFTER-DESTROY", 0), std::string::npos) << line;
    // Neither the sizing nor the loading of a web view may be recorded, even when the controller's
    // completion was already queued at the close.
    EXPECT_EQ(o.stubIndex("Controller.put_Bounds"), -1);
    EXPECT_EQ(o.stubIndex("WebView.Navigate"), -1);
  }
}

// "rect=L,T,WxH client=WxH ... work=L,T,R,B" from the stand-in's description.
struct Geometry {
  // The window is held as a corner and a size, the work area as four edges, so comparing right or
  // bottom sides needs left + width or top + height.
  int left, top, width, height, clientWidth, clientHeight, workLeft, workTop, workRight, workBottom;
};

// The checks are EXPECT because gtest's ASSERT macros return without a value and can't be used in
// a function that returns one. After a failed parse the unread fields stay zero.
Geometry geometryOf(const std::string& line) {
  Geometry g{};
  const auto rect = line.find(" rect=");
  const auto client = line.find(" client=");
  const auto work = line.find(" work=");
  // sscanf returns how many numbers it converted, so 4 means the whole rectangle was read.
  EXPECT_EQ(sscanf(line.c_str() + rect, " rect=%d,%d,%dx%d", &g.left, &g.top, &g.width, &g.height), 4) << line;
  EXPECT_EQ(sscanf(line.c_str() + client, " client=%dx%d", &g.clientWidth, &g.clientHeight), 2) << line;
  EXPECT_EQ(sscanf(line.c_str() + work, " work=%d,%d,%d,%d", &g.workLeft, &g.workTop, &g.workRight, &g.workBottom), 4)
      << line;
  return g;
}

TEST(SmallScreen, WindowStaysInsideTheWorkAreaWithTheLargestClientThatFits) {
  Case c("small_screen");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .smallScreen = true});
  EXPECT_EQ(o.exitCode, 0);
  const int at = o.stubIndex("Window ");
  ASSERT_GE(at, 0);
  // Confirms that the small screen was in force; on a larger one the limits below would prove
  // nothing.
  ASSERT_NE(o.stub[at].find(" screen=1366x768 "), std::string::npos) << o.stub[at];
  const Geometry g = geometryOf(o.stub[at]);
  // Wholly inside the work area ...
  EXPECT_GE(g.left, g.workLeft);
  EXPECT_GE(g.top, g.workTop);
  EXPECT_LE(g.left + g.width, g.workRight);
  EXPECT_LE(g.top + g.height, g.workBottom);
  // ... the full 1280 wide, and as tall as the work area allows.
  EXPECT_EQ(g.clientWidth, 1280);
  // The height that gives way is the client's: the frame fills the work area from top to bottom,
  // which leaves less than the usual 820 inside.
  EXPECT_EQ(g.height, g.workBottom - g.workTop);
  EXPECT_LT(g.clientHeight, 820);
  // Centred there.
  EXPECT_LE(std::abs((g.left - g.workLeft) - (g.workRight - g.left - g.width)), 1);
  // The web view must get the client height really reached, not the 820 asked for, or its lower
  // part would lie outside the window.
  EXPECT_EQ(o.stub[o.stubIndex("Controller.put_Bounds 0,0,1280,")],
            "Controller.put_Bounds 0,0,1280," + std::to_string(g.clientHeight));
}

}  // namespace
