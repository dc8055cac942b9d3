// Making the web view, at start-up: failures the runtime reports later,
// tried again where that passes, failures that stand, a missing runtime and
// its notice, and the window closed before the web view is ready.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// One run without a runtime: the button given as the answer to the notice, whether the browser
// should then start, and the title of the main window behind it.
struct NoticeCase {
  const char* name;
  const char* args;
  const char* answer;
  bool opensBrowser;
  const char* windowTitle;
};

struct FailureCase {
  const char* fail;
  int exitCode;
  const char* line;
  bool notice;
  size_t times = 1;  // the line's, one for each attempt
};

const char kNoticeEscaped[] =
    "\\u6253\\u5f00 Zolva \\u9700\\u8981\\u5fae\\u8f6f\\u7684 WebView2 \\u8fd0\\u884c\\u5e93\\uff08Windows 10 / 11 "
    "\\u4e00\\u822c\\u81ea\\u5e26\\uff09\\u3002\\u000a\\u70b9\\u201c\\u786e\\u5b9a\\u201d\\u6253\\u5f00\\u5fae\\u8f6f"
    "\\u4e0b\\u8f7d\\u9875\\uff0c\\u5b89\\u88c5\\u540e\\u518d\\u6253\\u5f00 Zolva\\u3002\\u000a\\u000aZolva needs the "
    "Microsoft WebView2 Runtime. Press OK to open the download page, install it, then open Zolva again.";

// Microsoft: "The app should retry CreateCoreWebView2Controller upon
// failure, unless the error code is HRESULT_FROM_WIN32(ERROR_INVALID_STATE)",
// from a new environment: at either step, whatever the code. The field's
// commonest codes, access denied, and a runtime found and then failed.
TEST(Creation, AFailureIsTriedAgainFromANewEnvironment) {
  Case c("creation_retry_once");
  c.installRuntime();
  for (const char* step : {"environment", "controller"}) {
    for (const char* code : {"8007139f", "80080005", "80010108", "800705b4", "80004005", "80070005", "80070002"}) {
      // Microsoft: a controller refused with ERROR_INVALID_STATE is not retried.
      if (std::string(step) == "controller" && std::string(code) == "8007139f") continue;
      const std::string fail = std::string(step) + "#1=" + code;
      SCOPED_TRACE(fail);
      const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .fail = fail});
      EXPECT_EQ(o.exitCode, 0);
      EXPECT_EQ(rig::diagnostics(o.stderrText),
                std::vector<std::string>{"Creating " + std::string(step) + " failed with " + code});
      EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
      EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
      EXPECT_GE(o.timingMs("environment", o.stubIndex("Deliver ") + 1) - o.timingMs("environment"), 950);
    }
  }
}

TEST(Creation, WhatDoesNotPassEndsAsBefore) {
  const struct {
    const char* name;
    const char* fail;
    const char* runtime;
    int exitCode;
    std::vector<std::string> lines;
    int attempts;
    long minLifetimeMs, maxLifetimeMs;
  } cases[] = {
      {"failing every time", "environment=80080005", "", 1,
       std::vector<std::string>(3, "Creating environment failed with 80080005"), 3, 3900, 6000},
      // An older runtime can't say when the failed controller's browser
      // ended: the pauses alone.
      {"the controller failing every time", "controller=800705b4", "environment5=0", 1,
       std::vector<std::string>(3, "Creating controller failed with 800705b4"), 3, 3900, 6000},
      // A newer one says, and its browser does not end: 5 s each time.
      {"the controller failing every time, its browser never ending", "controller=800705b4", "", 1,
       std::vector<std::string>(3, "Creating controller failed with 800705b4"), 3, 9900, 12000},
      {"a controller refused with the folder in use",
       "controller=8007139f",
       "",
       1,
       {"Creating controller failed with 8007139f"},
       1,
       0,
       1500},
      {"E_FAIL every time", "environment=80004005", "", 1,
       std::vector<std::string>(3, "Creating environment failed with 80004005"), 3, 3900, 6000},
      {"closed while waiting to try again",
       "environment=80010108",
       "close-after-failure",
       0,
       {"Creating environment failed with 80010108"},
       1,
       0,
       1500},
  };
  Case c("creation_retry_ends");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .dialog = "cancel",
                          .pageScript = "close\n",
                          .fail = t.fail,
                          .runtime = t.runtime});
    EXPECT_EQ(o.exitCode, t.exitCode);
    EXPECT_EQ(rig::diagnostics(o.stderrText), t.lines);
    EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), t.attempts);
    EXPECT_FALSE(o.stubHas("MessageBox")) << "no notice";
    EXPECT_FALSE(o.stubHas("WebView.Navigate"));
    // From the first attempt's request to the end of the process.
    const long span = o.lifetimeMs - o.timingMs("environment");
    EXPECT_GE(span, t.minLifetimeMs);
    EXPECT_LE(span, t.maxLifetimeMs);
  }
}

TEST(Creation, RuntimeFailures) {
  // Failing every time: the creation is tried three times, then ends; the
  // loader's call finding no runtime, or a setting refused, at once.
  const FailureCase cases[] = {
      {"create=80070002", 0, "Result: 80070002", true, 1},
      {"create=1", 0, "Result: 00000001", true, 3},
      {"create=8007139f", 0, "Result: 8007139f", true, 3},
      {"environment=80004005", 1, "Creating environment failed with 80004005", false, 3},
      {"controller=80004005", 1, "Creating controller failed with 80004005", false, 3},
      {"controller-request=80070005", 1, "Creating controller failed with 80070005", false, 3},
      {"get-settings=80004002", 1, "ICoreWebView2::get_Settings failed with 80004002", false, 1},
      {"context-menus=80004005", 1, "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with 80004005",
       false, 1},
      {"dev-tools=8000ffff", 1, "ICoreWebView2Settings::put_AreDevToolsEnabled failed with 8000ffff", false, 1},
  };
  Case c("window_failures");
  c.installRuntime();
  for (const auto& f : cases) {
    SCOPED_TRACE(f.fail);
    const auto o =
        c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel", .pageScript = "close\n", .fail = f.fail});
    EXPECT_EQ(o.exitCode, f.exitCode);
    EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>(f.times, f.line));
    EXPECT_EQ(o.dialog.empty(), !f.notice) << o.dialog;
    EXPECT_FALSE(o.stubHas("WebView.Navigate"));
  }
}

TEST(Creation, ClosedBeforeTheWebViewIsReady) {
  Case c("window_closed_early");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel", .fail = "close-before-ready"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stderrText, "");
  EXPECT_EQ(o.dialog, "");
  // With the window gone between the two completions, nothing may be called on a controller.
  EXPECT_FALSE(o.stubHas("Controller."));
}

// Whichever completion is outstanding when the window closes, it has to be dropped: exit code 0,
// no diagnostics and no notice.
TEST(Creation, ACloseDuringCreationEndsQuietlyWithoutTouchingTheWindowAgain) {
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
    // No log line may begin with the mark for a call made after the window was destroyed.
    for (const auto& line : o.stub) EXPECT_EQ(line.rfind("AFTER-DESTROY", 0), std::string::npos) << line;
    // An index of -1 means that no such line was logged.
    EXPECT_EQ(o.stubIndex("Controller.put_Bounds"), -1);
    EXPECT_EQ(o.stubIndex("WebView.Navigate"), -1);
  }
}

TEST(Creation, AloneMissingRuntimeShowsTheNotice) {
  const NoticeCase cases[] = {
      {"notice_ok", "Zolva.exe -no-shortcut", "ok", true, "Zolva 掌柜"},
      {"notice_cancel", "Zolva.exe -no-shortcut", "cancel", false, "Zolva 掌柜"},
      {"notice_close", "Zolva.exe -admin -no-shortcut", "close", false, "Zolva 管理后台"},
  };
  for (const auto& n : cases) {
    SCOPED_TRACE(n.name);
    // Each row has its own case and leaves out installRuntime, which is what makes the runtime
    // missing.
    Case c(n.name);
    const auto o = c.run({.commandLine = n.args, .dialog = n.answer});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(rig::diagnostics(o.stderrText),
              std::vector<std::string>{"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: "
                                       "error 0000007e: Module not found. -- or from memory: no loader image is built "
                                       "into this executable"});
    // The notice has the same title in both modes, while the main window checked next follows the
    // mode: in the -admin row the two differ.
    EXPECT_NE(o.dialog.find("window class=#32770 title=Zolva 掌柜 owner=0\n"), std::string::npos) << o.dialog;
    EXPECT_NE(o.dialog.find(std::string("window class=webview title=") + n.windowTitle + " owner=0\n"),
              std::string::npos)
        << o.dialog;
    EXPECT_NE(o.dialog.find("foreground class=#32770\n"), std::string::npos) << o.dialog;  // in front of the window
    EXPECT_NE(o.dialog.find(std::string("text=") + kNoticeEscaped + "\n"), std::string::npos) << o.dialog;
    EXPECT_NE(o.dialog.find("control class=Button id=1 text=OK"), std::string::npos);
    EXPECT_NE(o.dialog.find("control class=Button id=2 text=Cancel"), std::string::npos);
    EXPECT_EQ(o.dialog.find("id=6 "), std::string::npos);                  // no Yes/No buttons
    EXPECT_NE(o.dialog.find(" icon=1\n"), std::string::npos) << o.dialog;  // the information icon
    // The browser runs on its own after the program has ended.
    const std::string browser = rig::waitForFile(c.host("browser.log"), n.opensBrowser ? 10 : 1);
    // Only OK opens the download page; closing the notice counts as Cancel. The exact comparison
    // also rules out a second start of the browser.
    EXPECT_EQ(browser, n.opensBrowser
                           ? "\"C:\\t\\bin\\browser.exe\" \"https://go.microsoft.com/fwlink/p/?LinkId=2124703\"\n"
                           : "");
  }
}

// A runtime that never answers: after a minute the step writes its line,
// counts as timed out and is tried again from a new environment.
TEST(Creation, AStepWithNoAnswerIsGivenUpAfterAMinute) {
  Case c("creation_no_answer");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "close\n",
                        .fail = "no-environment#1",
                        .timeoutSeconds = 90});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Creating environment: no answer after 60 s"});
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
  const long waited = o.timingMs("environment", o.stubIndex("Timing environment-ms") + 1) - o.timingMs("environment");
  EXPECT_GE(waited, 60'900);  // the minute, then the first pause
  EXPECT_LE(waited, 64'000);
}

// A newer runtime installed while Zolva runs: one line with both versions,
// and nothing else changes (the page may hold unsaved work).
TEST(Creation, ANewRuntimeVersionIsReportedAndChangesNothing) {
  Case c("runtime_updated");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "newversion\nwait 200\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            std::vector<std::string>{"A new WebView2 Runtime version is available: 121.0.2277.83 (running "
                                     "120.0.2210.91); it is used from the next start"});
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 1);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
  EXPECT_EQ(o.stubCount("WebView.Reload"), 0);
}

// The loader's call refused at once for another reason than a missing
// runtime: tried again from a new environment, with no notice.
TEST(Creation, ARefusedLoaderCallIsTriedAgain) {
  Case c("creation_refused_once");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "cancel",
                        .pageScript = "close\n",
                        .fail = "create#1=8007139f"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Result: 8007139f"});
  EXPECT_EQ(o.dialog, "") << "no notice";
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
}

}  // namespace
