// The runtime's failures as they happen in shops and offices: a rebuild that
// must wait for the old browser to end, creation failures that pass when
// tried again, and a failure line that says what the runtime knows.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// Runs the program against a scripted WebView2 runtime that fails in chosen ways, then checks the
// exit code, the diagnostics and the order and timing of the calls in the log. Each test gives a
// page script, often with a fault to inject or a runtime setting. It finds events by index in that
// log, and searches from a known event tell a rebuild's request from the one made at startup. Time
// bounds leave slack around the program's waits: 5 s for an old browser, 30 s before refusals
// count, and pauses of 1 s and 3 s between counted attempts. Most tests also check that no
// interface is left unreleased.
TEST(BrowserExit, TheNewEnvironmentWaitsForTheOldBrowserToEnd) {
  const struct {
    const char* name;
    // Sets how the old browser ends: exit-event=600 sends the exit event 600 ms after the failure,
    // never withholds it though the folder is free by the 5 s fallback, and environment5=0 takes
    // the event away altogether.
    const char* runtime;
    const char* script;
    long minWaitMs, maxWaitMs;  // from the failure report to the new environment's request
    // The expected diagnostics, in order. Their number also matters: a single line means that no
    // creation was refused, which the checks on the request count and the exit event rely on.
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
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    EXPECT_EQ(rig::diagnostics(o.stderrText), t.lines);
    const int failed = o.stubIndex("Page.processfailed 0");
    ASSERT_GE(failed, 0);
    // Searching from the failure skips the startup's request, so this finds the first one made for
    // the rebuild.
    const int requested = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", failed);
    ASSERT_GE(requested, 0);
    // The second search starts one line before the page event so that a timing entry logged just
    // ahead of it is found too.
    const long waited = o.timingMs("environment", failed) - o.timingMs("processfailed", failed - 1);
    EXPECT_GE(waited, t.minWaitMs);
    EXPECT_LE(waited, t.maxWaitMs);
    if (t.lines.size() == 1) {
      // One request at startup and one for the rebuild. The case with a refused attempt makes a
      // further request and is left out here.
      EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
      const int exited = o.stubIndex("Runtime.BrowserProcessExited Environment#1");
      // The exit need only come before the new request, not after the failure report: in the
      // second case it comes before both.
      if (std::string(t.runtime) != "exit-event=never") EXPECT_LT(exited, requested);
    }
    // A refused attempt loads nothing, so the count is two in the case with a retry as well.
    EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the rebuilt web view loads the page";
    // Compares two truth values: the program must subscribe to the exit event when the runtime
    // offers it, and must not try when environment5=0 takes it away.
    EXPECT_TRUE(o.stubHas("Environment.add_BrowserProcessExited Environment#1") ==
                (std::string(t.runtime) != "environment5=0"));
  }
}

// Fails the first creation of an environment or a controller with each code that passes, seven
// runs in all, and expects one line, one retry and a normal end.
TEST(RetriedCreation, AFailureThatPassesIsTriedAgain) {
  Case c("creation_retry_once");
  c.installRuntime();
  for (const char* step : {"environment", "controller"}) {
    for (const char* code : {"8007139f", "80080005", "80010108", "800705b4"}) {
      // Microsoft: a controller refused with ERROR_INVALID_STATE is not retried.
      if (std::string(step) == "controller" && std::string(code) == "8007139f") continue;
      // The #1 limits the fault to the first attempt: controller#1=80080005 refuses the first
      // controller and lets the second through.
      const std::string fail = std::string(step) + "#1=" + code;
      SCOPED_TRACE(fail);
      const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .fail = fail});
      EXPECT_EQ(o.exitCode, 0);
      EXPECT_EQ(o.faults(), std::vector<std::string>{});
      EXPECT_EQ(rig::diagnostics(o.stderrText),
                std::vector<std::string>{"Creating " + std::string(step) + " failed with " + code});
      // Two even when only the controller failed, because a retry starts again from a new
      // environment.
      EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
      EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
      // The pause of 1 s less 50 ms of slack. The second request is looked for after the first
      // delivered result, which for a controller fault is the environment's own success. There is
      // no upper limit, since a failed controller's browser may be waited for as well.
      EXPECT_GE(o.timingMs("environment", o.stubIndex("Deliver ") + 1) - o.timingMs("environment"), 950);
    }
  }
}

TEST(RetriedCreation, WhatDoesNotPassEndsAsBefore) {
  const struct {
    const char* name;
    // Without a #number the fault hits every attempt, so only the program's own limit or a close
    // ends the retries.
    const char* fail;
    const char* runtime;
    int exitCode;
    std::vector<std::string> lines;
    // Environment requests in total. Three is the limit for a code that passes; a code that does
    // not pass gets one, and so does a close during the pause.
    int attempts;
    // Pauses of 1 s and 3 s between three attempts make 4 s, hence 3900. Where a browser never
    // ends, two waits of 5 s make 10 s, hence 9900; the limit of 12000 shows that the pauses run
    // within those waits and are not added to them.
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
      {"a code that does not pass",
       "environment=80004005",
       "",
       1,
       {"Creating environment failed with 80004005"},
       1,
       0,
       1500},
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
    // No attempt gives a usable web view, so no page may load, even when the user closes the
    // window during the pause.
    EXPECT_FALSE(o.stubHas("WebView.Navigate"));
    // From the first attempt's request to the end of the process.
    const long span = o.lifetimeMs - o.timingMs("environment");
    EXPECT_GE(span, t.minLifetimeMs);
    EXPECT_LE(span, t.maxLifetimeMs);
  }
}

// The startup's controller is the first, so controller#2 hits the rebuild's first attempt and the
// startup stays untouched.
TEST(RetriedCreation, ARebuildTriesAgainToo) {
  Case c("creation_retry_rebuild");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nclose\n",
                        .fail = "controller#2=80010108"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating controller failed with 80010108"}));
  // One for the startup, one for the rebuild whose controller fails and one for its retry.
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 3);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
}

// A browser slow to end (a crash report being written, a virus scan of its
// files) holds the user data folder: the rebuild waits for it.
TEST(SlowBrowser, TheRebuildWaitsForTheOldBrowserUncountedForThirtySeconds) {
  Case c("slow_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nclose\n",
                        .runtime = "exit-event=12000"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  // Tried at 5 s, refused; then when the browser has ended, 12 s after the failure.
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Creating environment failed with 8007139f"}));
  const int failed = o.stubIndex("Page.processfailed 0");
  const int fallback = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", failed);
  const int exited = o.stubIndex("Runtime.BrowserProcessExited Environment#1");
  // Searching from the exit event skips the refused attempt at 5 s and finds the one that the exit
  // sets off.
  const int last = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", exited);
  ASSERT_GE(failed, 0);
  // The strict order of these events must hold before the times below mean anything, since a
  // missing event gives an index of -1.
  ASSERT_GT(fallback, failed);
  ASSERT_GT(exited, fallback);
  ASSERT_GT(last, exited);
  // Startup, the attempt at 5 s and the one after the exit. A fourth would mean that the refusal
  // at 5 s had started the counted retries with their short pauses.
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

// Unlike never, hung keeps the folder in use, so the attempt at 5 s is refused too. The run lasts
// about 34 s after the failure, which the limit of 60 s has to cover.
TEST(SlowBrowser, OneThatNeverEndsEndsTheProgramOnlyAfterThirtySeconds) {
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
  // The startup's request, the uncounted one at 5 s and the three counted ones.
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 5);
  const long span = o.lifetimeMs - o.timingMs("processfailed");
  // The last attempt comes 34 s after the failure, and its refusal ends the program without a
  // further pause.
  EXPECT_GE(span, 33500);
  EXPECT_LE(span, 37000);
  EXPECT_FALSE(o.stubHas("MessageBox")) << "no notice";
}

TEST(SlowBrowser, ARetryAfterAFailedControllerWaitsForItsBrowser) {
  Case c("failed_controller_browser");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "close\n",
                        .fail = "controller#1=80010108",
                        .runtime = "exit-after-controller-failure#1=2000"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{"Creating controller failed with 80010108"});
  const int exited = o.stubIndex("Runtime.BrowserProcessExited Environment#1");
  const int released = o.stubIndex("Runtime.released Environment#1");
  // Starting at the controller's result passes over the startup's request, which came before it.
  const int second = o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Deliver controller"));
  ASSERT_GE(exited, 0);
  EXPECT_GT(released, exited) << "held until its browser ended";
  // Here the failed environment is let go before the next is requested, whereas a rebuild's
  // fallback at 5 s goes ahead while the old one is still held.
  EXPECT_GT(second, released);
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  // Not after the 1 s pause, but once the browser has ended 2 s after the failure.
  const long waited = o.timingMs("environment", second - 1) - o.timingMs("environment");
  // Counted from the first request, which comes shortly before the failure. A retry after the 1 s
  // pause alone would fall well short of this.
  EXPECT_GE(waited, 1950);
  EXPECT_LE(waited, 3500);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 1);
}

TEST(FailureLine, AReportFromAClosedWebViewOnlyWritesItsLine) {
  Case c("report_from_closed_view");
  c.installRuntime();
  // After a rebuild, the first web view, closed, reports its browser's exit
  // and a hang: neither rebuilds, asks or counts.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 0\nwait 300\nprocessfailedold 0\nprocessfailedold 2\n"
                                      "processfailedold 0\nprocessfailedold 0\nwait 500\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  EXPECT_EQ(rig::diagnostics(o.stderrText),
            (std::vector<std::string>{"Web view process failed: kind 0", "Web view process failed: kind 0",
                                      "Web view process failed: kind 2", "Web view process failed: kind 0",
                                      "Web view process failed: kind 0"}));
  // The startup and the one real rebuild. Each of the three late exit reports would add a request
  // if it were taken for the current view's.
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 2);
  // The rebuild closes the first controller; the program's own end adds no such call.
  EXPECT_EQ(o.stubCount("Controller.Close"), 1);
  // The late report of kind 2 would bring up the question if it came from the current view.
  EXPECT_FALSE(o.stubHas("MessageBox"));
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2);
}

// Script fields are kind, then reason and hexadecimal exit code, process and module, parted by
// bars. Absent or empty ones are left out of the line, and the exit code is padded to eight
// digits, so 103 becomes 00000103. The hang of kind 2 brings up the question, hence the prepared
// answer, and the two crashes of kind 1 stay within the three reloads allowed in a minute.
TEST(FailureLine, SaysWhatTheRuntimeKnows) {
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
  EXPECT_EQ(o.faults(), std::vector<std::string>{}) << "every interface the program asked for is released";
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

}  // namespace
