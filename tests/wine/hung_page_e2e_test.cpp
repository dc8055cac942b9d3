// A page that hangs or keeps crashing: the user is asked, in a message box
// owned by the window, whether to reload it; the question is paced, and a
// crashed renderer is reloaded by itself only a few times a minute.
#include <gtest/gtest.h>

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

TEST(HungPage, AsksOnceAtATimeReloadsOnYesAndWaitsAMinuteAfterNo) {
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
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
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

TEST(HungPage, ARendererThatKeepsCrashingIsReloadedThreeTimesAMinuteThenAsks) {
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
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  const std::vector<std::string> expected = {
      "Page.processfailed 1", "WebView.Reload WebView#1", "Page.processfailed 1", "WebView.Reload WebView#1",
      "Page.processfailed 1", "WebView.Reload WebView#1", "Page.processfailed 1", questionLine(),
      "MessageBox answer=7",  "Page.processfailed 1",     "Page.processfailed 1", "WebView.Reload WebView#1",
  };
  EXPECT_EQ(o.stubLines({"Page.processfailed", "MessageBox", "WebView.Reload"}), expected);
}

TEST(HungPage, ARebuildOrACloseWhileTheQuestionIsOpen) {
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
      // The window closes under the question: nothing more reaches the runtime.
      {"close", "", "processfailed 2\nwait 200\nclose\n", {questionLine(), "Page.close", "MessageBox answer="}},
  };
  Case c("hung_page_interrupted");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = t.dialog, .pageScript = t.script});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    const auto seen = o.stubLines(
        {"MessageBox", "Page.processfailed 0", "Page.close", "Controller.Close", "WebView.Navigate", "WebView.Reload"},
        o.stubIndex("MessageBox owner="));
    ASSERT_EQ(seen.size(), t.after.size()) << ::testing::PrintToString(seen);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].rfind(t.after[i], 0), 0u) << seen[i];
  }
}

}  // namespace
