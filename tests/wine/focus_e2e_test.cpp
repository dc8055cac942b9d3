// Keystrokes (often a barcode scanner's) reach the page whatever the mouse did
// to the frame: real mouse and keyboard input under Wine on a virtual display.
// These tests run alone, since another test's window could cover the caption.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(Focus, EveryMouseActionOnTheFrameEndsWithTheFocusInThePage) {
  Case c("focus_frame");
  c.installRuntime();
  // Each step: a mouse action as a hand gives it, then where the focus is and
  // a key typed. The steps lie further apart than a double click.
  const struct {
    const char* name;  // its first line in the stand-in's log, after "Page."
    const char* script;
  } steps[] = {
      {"click caption", "click caption\n"},
      {"press caption", "press caption\nwait 100\nmoveby 30 20\nwait 100\nmoveby 60 40\nwait 100\nrelease\n"},
      {"click maxbutton", "click maxbutton\n"},
      {"click maxbutton", "click maxbutton\n"},
  };
  std::string script = "wait 300\nclick other\nwait 300\nfocus\n";
  for (size_t i = 0; i < std::size(steps); ++i) {
    script +=
        std::string(steps[i].script) + "wait 400\nfocus\ndescribe\ntype " + std::to_string(i + 1) + "\nwait 400\n";
  }
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = script + "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), std::vector<std::string>{});

  // Another window took the activation: the focus went with it, and the
  // program did not take it back.
  const int other = o.stubIndex("Page.click other");
  ASSERT_GE(other, 0);
  const int otherFocus = o.stubIndex("Page.focus", other);
  EXPECT_EQ(o.stub[otherFocus], "Page.focus other");
  EXPECT_EQ(o.stubLines({"Controller.MoveFocus"}, other, otherFocus).size(), 0u);

  int from = otherFocus;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].name);
    const int action = o.stubIndex(std::string("Page.") + steps[i].name, from);
    ASSERT_GT(action, from);
    const int focus = o.stubIndex("Page.focus", action);
    ASSERT_GT(focus, action);
    EXPECT_EQ(o.stub[focus], "Page.focus view");
    const int typed = o.stubIndex("Page.type", focus);
    ASSERT_GT(typed, focus);
    int next = typed + 1;  // the next page event
    while (next < static_cast<int>(o.stub.size()) &&
           (o.stub[next].rfind("Page.", 0) != 0 || o.stub[next].rfind("Page.turn", 0) == 0)) {
      ++next;
    }
    EXPECT_EQ(o.stubLines({"View.char " + std::to_string(i + 1)}, typed, next).size(), 1u)
        << "the key reached the page";
    from = typed;
  }
  // The actions did what a person meant: the drag moved the window, the
  // maximise button maximised it and then restored it.
  const auto windowAfter = [&](const std::string& action, int from = 0) {
    return o.stub[o.stubIndex("Page.window", o.stubIndex(action, from))];
  };
  EXPECT_NE(windowAfter("Page.release").find(" rect=380,170,"), std::string::npos);
  const int maximise = o.stubIndex("Page.click maxbutton");
  EXPECT_NE(windowAfter("Page.click maxbutton").find(" zoomed=1 "), std::string::npos);
  const std::string restored = windowAfter("Page.click maxbutton", maximise + 1);
  EXPECT_NE(restored.find(" rect=380,170,1288x847 "), std::string::npos) << restored;
  EXPECT_NE(restored.find(" zoomed=0 "), std::string::npos) << restored;
}

}  // namespace
