// A new web view after the browser process exits: the wait for the old
// browser to end (a slow one too), creation failures tried again, rebuilds
// that fail, and what the program holds of dead web views and their answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

struct RecreationFailure {
  const char* fail;
  int exitCode;
  std::vector<std::string> lines;
  bool notice;
};

TEST(Rebuild, TheNewEnvironmentWaitsForTheOldBrowserToEnd) {
  const struct {
    const char* name;
    const char* runtime;
    const char* script;
    long minWaitMs, maxWaitMs;  // from the failure report to the new environment's request
    std::vector<std::string> lines;
  } cases[] = {
      {"the exit event after the report",
       "exit-event=600",
       "processfailed 0\nclose\n",
       550,
       1500,
       {"Web view process failed: kind 0"}},
      {"the exit event first",
       "",
       "browserexited\n+processfailed 0\nclose\n",
       0,
       1000,
       {"Web view process failed: kind 0"}},
      // An older runtime can't say: at once, into a folder still in use, and
      // the failure that gives passes a second later.
      {"no exit event to wait for",
       "environment5=0",
       "processfailed 0\nclose\n",
       0,
       1000,
       {"Web view process failed: kind 0", "Creating environment failed with 8007139f"}},
      {"an exit event that never comes",
       "exit-event=never",
       "processfailed 0\nclose\n",
       4900,
       6500,
       {"Web view process failed: kind 0"}},
  };
  Case c("browser_exit_wait");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = t.script, .runtime = t.runtime});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(rig::diagnostics(o.stderrText), t.lines);
    const int failed = o.stubIndex("Page.processfailed 0");
    ASSERT_GE(failed, 0);
    const int requested = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", failed);
    ASSERT_GE(requested, 0);
    const long waited = o.timingMs("environment", failed) - o.timingMs("processfailed", failed - 1);
    EXPECT_GE(waited, t.minWaitMs);
    EXPECT_LE(waited, t.maxWaitMs);
    if (t.lines.size() == 1) {
      EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
      if (std::string(t.runtime) != "exit-event=never") {
        EXPECT_EQ(o.orderFault({"Runtime.BrowserProcessExited Environment#1"}), "");
        EXPECT_LT(o.stubIndex("Runtime.BrowserProcessExited Environment#1"), requested);
      }
    }
    EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the rebuilt web view loads the page";
    EXPECT_TRUE(o.stubHas("Environment.add_BrowserProcessExited Environment#1") ==
                (std::string(t.runtime) != "environment5=0"));
  }
}

// A browser slow to end (a crash report being written, a virus scan of its
// files) holds the user data folder: the rebuild waits for it.
TEST(Rebuild, ASlowBrowserIsWaitedForUncountedForThirtySeconds) {
  Case c("slow_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nclose\n",
                        .runtime = "exit-event=12000"});
  EXPECT_EQ(o.exitCode, 0);
  // Tried at 5 s, refused; then when the browser has ended, 12 s after the failure.
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating environment failed with 8007139f"}));
  const int failed = o.stubIndex("Page.processfailed 0");
  const int fallback = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", failed);
  const int exited = o.stubIndex("Runtime.BrowserProcessExited Environment#1");
  const int last = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", exited);
  ASSERT_GE(failed, 0);
  ASSERT_GT(fallback, failed);
  ASSERT_GT(exited, fallback);
  ASSERT_GT(last, exited);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 3);
  const long failedAt = o.timingMs("processfailed");
  EXPECT_GE(o.timingMs("environment", fallback - 1) - failedAt, 4900);
  EXPECT_GE(o.timingMs("environment", last - 1) - failedAt, 11900);
  EXPECT_LE(o.timingMs("environment", last - 1) - failedAt, 13500);
  // The dead environment is held past the fallback, and let go once its browser has ended.
  const int released = o.stubIndex("Runtime.released Environment#1");
  EXPECT_GT(released, exited);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the rebuilt web view loads the page";
}

TEST(Rebuild, ABrowserThatNeverEndsEndsTheProgramOnlyAfterThirtySeconds) {
  Case c("hung_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nclose\n",
                        .runtime = "exit-event=hung",
                        .timeoutSeconds = 60});
  EXPECT_EQ(o.exitCode, 1);
  // At 5 s (not counted), then at 30, 31 and 34 s (counted), each refused.
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating environment failed with 8007139f",
                                      "Creating environment failed with 8007139f",
                                      "Creating environment failed with 8007139f",
                                      "Creating environment failed with 8007139f"}));
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 5);
  const long span = o.lifetimeMs - o.timingMs("processfailed");
  EXPECT_GE(span, 33500);
  EXPECT_LE(span, 37000);
  EXPECT_FALSE(o.stubHas("MessageBox")) << "no notice";
}

TEST(Rebuild, ARetryAfterAFailedControllerWaitsForItsBrowser) {
  Case c("failed_controller_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "close\n",
                        .fail = "controller#1=80010108",
                        .runtime = "exit-after-controller-failure#1=2000"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Creating controller failed with 80010108"});
  const int exited = o.stubIndex("Runtime.BrowserProcessExited Environment#1");
  const int released = o.stubIndex("Runtime.released Environment#1");
  const int second = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Deliver controller"));
  ASSERT_GE(exited, 0);
  EXPECT_GT(released, exited) << "held until its browser ended";
  EXPECT_GT(second, released);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  // Not after the 1 s pause, but once the browser has ended 2 s after the failure.
  const long waited = o.timingMs("environment", second - 1) - o.timingMs("environment");
  EXPECT_GE(waited, 1950);
  EXPECT_LE(waited, 3500);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
}

TEST(Rebuild, AFailureThatPassesIsTriedAgainToo) {
  Case c("creation_retry_rebuild");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nclose\n",
                        .fail = "controller#2=80010108"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating controller failed with 80010108"}));
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 3);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
}

TEST(Rebuild, ABrowserExitRecreatesTheWebViewAndDropsOldAnswers) {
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
  ASSERT_GE(failed, 0);
  // The whole creation again, with the same user data folder, then the start address.
  const std::string created = o.stubLine("CreateCoreWebView2EnvironmentWithOptions ");
  int last = failed;
  for (const std::string& step :
       {std::string("Controller.Close"), created, std::string("Environment.CreateCoreWebView2Controller class=webview"),
        std::string("WebView.add_WebMessageReceived"), std::string("WebView.add_PermissionRequested"),
        std::string("WebView.add_ProcessFailed"), std::string("WebView.AddScriptToExecuteOnDocumentCreated"),
        std::string("Controller.put_Bounds 0,0,1280,820"), std::string("Settings.put_AreDefaultContextMenusEnabled 0"),
        std::string("Settings.put_AreDevToolsEnabled 0"), std::string("WebView.Navigate https://example.com/till")}) {
    const int at = o.stubIndex(step, last + 1);
    EXPECT_GT(at, last) << step;
    last = std::max(at, last);
  }
  // The new web view's bridge works; the answer queued for the dead one never runs.
  const int echo = o.stubIndex("WebView.PostWebMessageAsString {\"id\":12}", last);
  EXPECT_GT(echo, last);
  EXPECT_GT(o.stubIndex(rig::answerLine("12"), echo), echo);
  EXPECT_EQ(o.stubIndex(rig::answerLine("11")), -1);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 2);
}

TEST(Rebuild, ARecreationThatFailsEndsLikeTheFirstCreation) {
  const RecreationFailure cases[] = {
      // Every attempt of the rebuild failing.
      {"environment#2=80004005,environment#3=80004005,environment#4=80004005",
       1,
       {"Web view process failed: kind 0", "Creating environment failed with 80004005",
        "Creating environment failed with 80004005", "Creating environment failed with 80004005"}},
      {"controller#2=80004005,controller#3=80004005,controller#4=80004005",
       1,
       {"Web view process failed: kind 0", "Creating controller failed with 80004005",
        "Creating controller failed with 80004005", "Creating controller failed with 80004005"}},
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
    EXPECT_EQ(o.dialog.find("title=Zolva 掌柜") != std::string::npos, f.notice) << o.dialog;
    EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
  }
}

TEST(Rebuild, FourBrowserExitsWithinAMinuteEndTheProcess) {
  Case c("failure_repeated");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nprocessfailed 0\nprocessfailed 0\nprocessfailed 0\nclose\n"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Browser process keeps failing"}));
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 4);  // the first and three recreations
}

TEST(Rebuild, EveryReferenceIsReleasedOnceButTheLiveWebViews) {
  Case c("lifetime_references");
  c.installRuntime();
  // A day in short: calls, a permission request, a crashed and a hung page,
  // and three browser-process exits, each followed by a new web view.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "no",
                        .pageScript = "message {\"id\":1}\n"
                                      "permission 6 https://shop.zolva.example/\n"
                                      "processfailed 1\n"
                                      "processfailed 2\n"
                                      "waitbox\n"
                                      "processfailed 0\n"
                                      "message {\"id\":2}\n"
                                      "processfailed 0\n"
                                      "processfailed 0\n"
                                      "message {\"id\":3}\n"
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions "), 4);
  EXPECT_TRUE(o.stubHas(rig::answerLine("3")));
  // Held at the end: the live generation's environment, controller and web
  // view, once each. Nothing of the three dead ones, and no settings object.
  EXPECT_EQ(o.held(), (std::vector<std::string>{"HELD Environment#4 1", "HELD Controller#4 1", "HELD WebView#4 1"}));
}

TEST(Rebuild, AnAnswerNeverRunsOnALaterWebView) {
  // The old web view receives a call just after its browser process exited;
  // the call's notification comes after the new web view is live, taken by
  // the ordinary loop or by a modal loop.
  const struct {
    const char* loop;
    const char* script;
  } cases[] = {
      {"ordinary", "processfailed 0\n+message {\"id\":21}\nmessage {\"id\":22}\nclose\n"},
      {"modal", "processfailed 0\n+message {\"id\":21}\nmodal messagebox\nmessage {\"id\":22}\nendmodal\nclose\n"},
  };
  Case c("lifetime_answers");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.loop);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = t.script});
    EXPECT_EQ(o.exitCode, 0);
    const int rebuilt = o.stubIndex("WebView.Navigate", o.stubIndex("Page.processfailed 0"));
    ASSERT_GT(rebuilt, 0);
    EXPECT_GT(o.stubIndex(rig::answerLine("22")), rebuilt);
    EXPECT_EQ(o.stubIndex(rig::answerLine("21")), -1);
    EXPECT_EQ(o.stubIndex("WebView.PostWebMessageAsString {\"id\":21}"), -1);  // a dead web view gets no echo
  }
}

}  // namespace
