// Someone else's loop on the window's thread (a drag of the window or of the
// question's box by its caption, a menu, a message box): the page's answers
// still run inside it, a rebuild or a question waits until it has ended, and
// a close inside it ends the program. The drags use real mouse input and run
// alone, since another test's window could cover the caption.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(ForeignLoops, AloneABrowserExitOrAHungPageWhileTheCaptionIsHeldWaitsForTheRelease) {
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
    const int released = o.stubIndex("Page.release");
    ASSERT_GE(released, 0);
    EXPECT_EQ(o.orderFault({"Page.box closed", "Page.release"}), "");
    EXPECT_GT(o.stubIndex("MessageBox owner="), released);
    EXPECT_EQ(o.stubCount("MessageBox answer=7"), 1);
  }
}

TEST(ForeignLoops, AloneAHangAndABrowserExitHeldByADragAskNothingAndRebuildAtTheRelease) {
  Case c("drag_hang_and_exit");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "wait 300\npress caption\nwait 100\nmoveby 30 20\nwait 100\n"
                                      "processfailed 2\n+processfailed 0\n+nopause\nwait 600\n"
                                      "release\nwait 800\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  const int released = o.stubIndex("Page.release");
  ASSERT_GE(released, 0);
  EXPECT_FALSE(o.stubHas("MessageBox")) << "a question about a page that is gone";
  EXPECT_GT(o.stubIndex("CreateCoreWebView2EnvironmentWithOptions", o.stubIndex("Page.processfailed 0")), released);
  EXPECT_EQ(o.stubCount("WebView.Navigate"), 2) << "the new page loads at once";
}

TEST(ForeignLoops, AloneARebuildDueWhileTheQuestionsBoxIsDraggedWaitsForTheRelease) {
  Case c("drag_question_box");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "processfailed 2\nwaitopen\nwait 300\npress boxcaption\nwait 100\n"
                                      "moveby 30 20\nwait 100\nprocessfailed 0\n+nopause\nwait 600\n"
                                      "moveby 60 40\nwait 100\nrelease\nwait 800\ndescribe\n"
                                      "moveby 260 240\nwait 300\ndescribe\nbox\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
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

TEST(ForeignLoops, AnswersRunWhileAModalLoopRuns) {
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
    ASSERT_GE(begin, 0);
    EXPECT_GT(answered, begin);
    EXPECT_LT(answered, o.stubIndex("Page.endmodal"));  // before anything else ends the loop
    EXPECT_GT(end, answered);
    EXPECT_EQ(o.stubCount(rig::answerLine("5")), 1);  // and only once, though the loop's own turn follows
    EXPECT_GT(o.stubIndex(rig::answerLine("6")), end);
  }
}

TEST(ForeignLoops, ACloseInsideAModalLoopEndsTheProcess) {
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
    // Nothing reaches the runtime once the window is destroyed (the rig
    // fails a run where something does), the answer queued just before the
    // close included.
    EXPECT_EQ(o.stubIndex(rig::answerLine("2")), -1);
  }
}

}  // namespace

namespace {

// A web view's controller completes inside another loop (the system menu, a
// caption drag, at start-up too) and its browser exits before that loop
// ends: it is set up whole as it comes, so its loss is a browser exit as any
// other, and one more web view follows once the loop has ended.
TEST(ForeignLoops, AloneAWebViewMadeAndLostInsideAnotherLoopIsMadeAgainAfterIt) {
  const struct {
    const char* name;
    const char* runtime;
    const char* script;
    const char* loopBegins;  // the page script's lines that begin and end the loop
    const char* loopEnds;
    int webviews;
  } cases[] = {
      {"rebuilt inside the system menu", "slow-controller#2=1200",
       "processfailed 0\n+nopause\nwait 500\nclick sysmenu\nwait 1500\nprocessfailed 0\n+nopause\nwait 600\n"
       "keys 0 {escape}{escape}\nwait 1500\nclose\n",
       "Page.click sysmenu", "Page.keys sent", 3},
      {"rebuilt inside a caption drag", "slow-controller#2=1200",
       "processfailed 0\n+nopause\nwait 500\npress caption\nwait 100\nmoveby 30 20\nwait 1400\nprocessfailed 0\n"
       "+nopause\nwait 600\nrelease\nwait 1500\nclose\n",
       "Page.press caption", "Page.release", 3},
      {"made inside a drag at start-up", "slow-controller#1=900,script-at-controller#1",
       "wait 200\npress caption\nwait 100\nmoveby 30 20\nwait 1200\nprocessfailed 0\n+nopause\nwait 600\n"
       "release\nwait 1500\nclose\n",
       "Page.press caption", "Page.release", 2},
  };
  Case c("made_inside_a_loop");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = t.script, .runtime = t.runtime});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_FALSE(o.stubHas("Page.click sysmenu (no such point)"));
    EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), t.webviews);
    // The last web view's controller comes inside the loop, and its browser
    // exits there; the next one is asked for once the loop has ended, and
    // loads the start address.
    const int from = t.webviews == 3 ? o.stubIndex("Page.processfailed 0") + 1 : 0;
    EXPECT_EQ(o.orderFault({t.loopBegins, "Deliver controller 0", "Page.processfailed 0", t.loopEnds,
                            "CreateCoreWebView2EnvironmentWithOptions", "WebView.Navigate https://shop.zolva.example",
                            "Page.close"},
                           from),
              "");
  }
}

// The pause after a refused attempt ends inside a drag of the window: the
// next attempt, whose refusal ends in the notice's box, starts once the drag
// is over, so that no box opens while the window sticks to the pointer.
TEST(ForeignLoops, AloneAnAttemptDueInsideADragStartsAfterIt) {
  Case c("retry_inside_a_drag");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .dialog = "cancel",
                        .pageScript = "wait 200\npress caption\nwait 100\nmoveby 30 20\nwait 2500\nrelease\n",
                        .fail = "create=8007139f",
                        .runtime = "script-at-environment"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>(3, "Result: 8007139f"));
  EXPECT_FALSE(o.dialog.empty()) << "no notice";
  EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 3);
  EXPECT_FALSE(o.stubHas("Page.press caption (no such point)"));
  EXPECT_EQ(o.orderFault({"CreateCoreWebView2EnvironmentWithOptions", "Page.press caption", "Page.release",
                          "CreateCoreWebView2EnvironmentWithOptions", "CreateCoreWebView2EnvironmentWithOptions",
                          "MessageBox owner="}),
            "");
}

}  // namespace

namespace {

// The question comes due in a caption drag or the system menu and is held;
// asked once that loop is over, its page's browser exits while its own box
// is dragged, or its own system menu is open: the question is withdrawn,
// and the rebuild, due inside the box, starts as soon as the box is gone.
TEST(ForeignLoops, AloneARebuildDueInsideAHeldQuestionsBoxStartsAsTheBoxCloses) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"caption drags",
       "wait 300\npress caption\nwait 100\nmoveby 30 20\nwait 100\nprocessfailed 2\nwait 400\nrelease\n"
       "waitopen\nwait 300\npress boxcaption\nwait 100\nmoveby 30 20\nwait 100\nprocessfailed 0\n+nopause\n"
       "wait 600\nrelease\nwait 1500\nclose\n"},
      {"system menus",
       "wait 300\nclick sysmenu\nwait 300\nprocessfailed 2\nwait 400\nkeys 0 {escape}{escape}\n"
       "waitopen\nwait 300\nrightclick boxcaption\nwait 300\nprocessfailed 0\n+nopause\n"
       "wait 600\nkeys 0 {escape}\nwait 1500\nclose\n"},
  };
  Case c("held_question_withdrawn");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = t.script});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_FALSE(o.stubHas("Page.click sysmenu (no such point)"));
    EXPECT_FALSE(o.stubHas("Page.rightclick boxcaption (no such point)"));
    EXPECT_EQ(
        o.orderFault({"Page.processfailed 2", "MessageBox owner=webview", "Page.processfailed 0", "MessageBox answer=0",
                      "CreateCoreWebView2EnvironmentWithOptions", "WebView.Navigate", "Page.close"}),
        "");
    const int exited = o.stubIndex("Page.processfailed 0");
    const long closed = o.timingMs("box-closed", exited);
    const long requested = o.timingMs("environment", exited);
    ASSERT_GE(closed, 0);
    ASSERT_GE(requested, 0);
    EXPECT_LT(requested - closed, 1000) << "the rebuild waited for something else";
  }
}

// A command chosen in the system menu that held work comes first: Close ends
// the program with nothing held run after it, and Maximise takes effect
// before the held question is asked.
TEST(ForeignLoops, AloneACommandChosenInTheMenuThatHeldWorkComesBeforeIt) {
  const struct {
    const char* name;
    const char* due;  // what comes due inside the menu
    const char* key;  // the command's mnemonic
  } cases[] = {
      {"Close, with a question held", "processfailed 2\nwait 300\n", "c"},
      {"Maximise, with a question held", "processfailed 2\nwait 300\n", "x"},
      {"Close, with a rebuild held", "processfailed 0\n+nopause\nwait 600\n", "c"},
  };
  Case c("menu_command_first");
  c.installRuntime();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                          .dialog = "no",
                          .pageScript = std::string("wait 300\nclick sysmenu\nwait 300\n") + t.due + "keys 0 " + t.key +
                                        "\nwait 1500\nwaitbox\nclose\n"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_FALSE(o.stubHas("Page.click sysmenu (no such point)"));
    if (std::string(t.key) == "c") {
      EXPECT_FALSE(o.stubHas("MessageBox owner=webview")) << "asked after the Close";
      EXPECT_EQ(o.stubCount("CreateCoreWebView2EnvironmentWithOptions"), 1) << "a new browser after the Close";
      EXPECT_FALSE(o.stubHas("Page.close")) << "the Close did not end the program";
    } else {
      EXPECT_EQ(o.orderFault({"Page.keys sent", "MessageBox owner=webview", "View.box-owner maximised"}), "");
    }
  }
}

}  // namespace
