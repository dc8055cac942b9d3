// What the program holds of the runtime and when it lets go: references
// across rebuilt web views, answers that belong to the web view that received
// their call, and nothing touched after the window is destroyed, whichever
// loop holds the thread when it closes.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(Lifetime, EveryReferenceIsReleasedOnceButTheLiveWebViews) {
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
  EXPECT_EQ(o.faults(), std::vector<std::string>{});
  // Held at the end: the live generation's environment, controller and web
  // view, once each. Nothing of the three dead ones, and no settings object.
  EXPECT_EQ(o.held(), (std::vector<std::string>{"HELD Environment#4 1", "HELD Controller#4 1", "HELD WebView#4 1"}));
}

TEST(Lifetime, AnAnswerNeverRunsOnALaterWebView) {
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
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    const int rebuilt = o.stubIndex("WebView.Navigate", o.stubIndex("Page.processfailed 0"));
    ASSERT_GT(rebuilt, 0);
    EXPECT_GT(o.stubIndex(rig::answerLine("22")), rebuilt);
    EXPECT_EQ(o.stubIndex(rig::answerLine("21")), -1);
    EXPECT_EQ(o.stubIndex("WebView.PostWebMessageAsString {\"id\":21}"), -1);  // a dead web view gets no echo
  }
}

TEST(Lifetime, ACloseInsideAModalLoopEndsTheProcess) {
  Case c("lifetime_close_modal");
  c.installRuntime();
  for (const std::string loop : {"move", "menu", "messagebox"}) {
    SCOPED_TRACE(loop);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .pageScript = "message {\"id\":1}\nmodal " + loop + "\nclose\n+message {\"id\":2}\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_LT(o.lifetimeMs, 5000);
    EXPECT_TRUE(o.stubHas("Page.close"));
    EXPECT_TRUE(o.stubHas(rig::answerLine("1")));
    // Nothing reaches the runtime once the window is destroyed, the answer
    // queued just before the close included.
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    EXPECT_EQ(o.stubIndex(rig::answerLine("2")), -1);
  }
}

}  // namespace
