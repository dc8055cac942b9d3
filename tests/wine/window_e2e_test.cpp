// The application window: its place and size on any screen and at any DPI,
// the start-up show state, where the keyboard focus goes (real mouse and
// keyboard input, another program in front), and the end of the session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// STARTUPINFO show states, as a shortcut's "Run" setting gives them.
constexpr int SW_SHOWMINIMIZED_ = 2;
constexpr int SW_SHOWMAXIMIZED_ = 3;
constexpr int SW_SHOWMINNOACTIVE_ = 7;

// The value of "key=" in a stand-in line, up to the next space.
std::string field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "(no " + key + ")";
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

// "L,T,WxH" with L and T dropped: the size alone.
std::string sizeOf(const std::string& rect) { return rect.substr(rect.rfind(',') + 1); }

// "rect=L,T,WxH client=WxH ... work=L,T,R,B" from the stand-in's description.
struct Geometry {
  int left, top, width, height, clientWidth, clientHeight, workLeft, workTop, workRight, workBottom;
};

Geometry geometryOf(const std::string& line) {
  Geometry g{};
  const auto rect = line.find(" rect=");
  const auto client = line.find(" client=");
  const auto work = line.find(" work=");
  EXPECT_EQ(sscanf(line.c_str() + rect, " rect=%d,%d,%dx%d", &g.left, &g.top, &g.width, &g.height), 4) << line;
  EXPECT_EQ(sscanf(line.c_str() + client, " client=%dx%d", &g.clientWidth, &g.clientHeight), 2) << line;
  EXPECT_EQ(sscanf(line.c_str() + work, " work=%d,%d,%d,%d", &g.workLeft, &g.workTop, &g.workRight, &g.workBottom), 4)
      << line;
  return g;
}

TEST(Window, AloneOpensCentredSizedAndNavigatedOnOneThread) {
  Case c("window_normal");
  c.installRuntime();
  const auto o =
      c.run({.commandLine = "Zolva.exe -no-shortcut -url HTTPS://Example.com/a%20b?x#", .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stderrText, "");
  // Created at the centred position with the outer size 1280 x 820, shown.
  const int request = o.stubIndex("Environment.CreateCoreWebView2Controller");
  ASSERT_GE(request, 0);
  EXPECT_NE(o.stub[request].find("class=webview title=Zolva 掌柜 rect=320,130,1280x820 "), std::string::npos)
      << o.stub[request];
  EXPECT_NE(o.stub[request].find(" style=14cf0000 "), std::string::npos);
  EXPECT_NE(
      o.stub[request].find(" visible=1 icon=1 smallicon=same cursor=0 brush=0 classstyle=0 parent=0 owner=0 menu=0"),
      std::string::npos)
      << o.stub[request];
  // Then the client area is 1280 x 820 with the top-left corner kept.
  const int window = o.stubIndex("Window ");
  ASSERT_GE(window, 0);
  EXPECT_NE(o.stub[window].find("rect=320,130,"), std::string::npos) << o.stub[window];
  EXPECT_NE(o.stub[window].find(" client=1280x820 "), std::string::npos) << o.stub[window];

  // Handlers, bridge script and settings all come before the navigation,
  // and the web view is live, and takes the focus, only once they are done.
  const char* order[] = {"Deliver controller 0",
                         "Controller.get_CoreWebView2",
                         "WebView.add_WebMessageReceived",
                         "WebView.add_PermissionRequested",
                         "WebView.AddScriptToExecuteOnDocumentCreated "
                         "window.external={invoke:s=>window.chrome.webview.postMessage(s)} nohandler",
                         "Controller.put_Bounds 0,0,",
                         "WebView.get_Settings",
                         "Settings.put_AreDefaultContextMenusEnabled 0",
                         "Settings.put_AreDevToolsEnabled 0",
                         "Controller.MoveFocus 0",  // the window was activated before the web view was ready
                         "Controller.put_Bounds 0,0,1280,820",
                         "WebView.Navigate https://Example.com/a%20b?x"};
  int last = -1;
  for (const char* step : order) {
    const int at = o.stubIndex(step);
    EXPECT_GT(at, last) << step;
    last = at;
  }
  for (const auto& line : o.stub) EXPECT_EQ(line.rfind("WRONG-THREAD", 0), std::string::npos) << line;
}

TEST(Window, BackOfficeTitleWithItsOwnAddress) {
  Case c("window_admin");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe --admin -no-shortcut", .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.stubHas("WebView.Navigate https://admin.zolva.example/admin"));
  EXPECT_NE(o.stubLine("Window ").find("title=Zolva 管理后台 "), std::string::npos);
}

TEST(Window, FollowsSizeMoveAndActivation) {
  Case c("window_events");
  c.installRuntime();
  const auto o = c.run(
      {.commandLine = "Zolva.exe -no-shortcut", .pageScript = "resize\nmaximize\nrestore\nmove\nactivate\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  // After every size change the web view's last bounds are the whole client area.
  for (const char* change : {"Page.resize", "Page.maximize", "Page.restore"}) {
    SCOPED_TRACE(change);
    const int at = o.stubIndex(change);
    ASSERT_GE(at, 0);
    std::string bounds;
    size_t i = at + 1;
    for (; i < o.stub.size() && o.stub[i].rfind("Page.client ", 0) != 0; ++i) {
      if (o.stub[i].rfind("Controller.put_Bounds ", 0) == 0) bounds = o.stub[i].substr(22);
    }
    ASSERT_LT(i, o.stub.size());
    EXPECT_EQ(bounds, "0,0," + o.stub[i].substr(12));
  }
  EXPECT_NE(o.stubLine("Page.client"), "Page.client 1280,820");  // the resize did change it
  const int moved = o.stubIndex("Page.move");
  ASSERT_GE(moved, 0);
  EXPECT_EQ(o.stub[moved + 1], "Controller.NotifyParentWindowPositionChanged");
  const int activated = o.stubIndex("Page.activate");
  ASSERT_GE(activated, 0);
  EXPECT_EQ(o.stub[activated + 1], "Controller.MoveFocus 0");
}

TEST(Window, AMaximisedOrMinimisedStartKeepsItsStateAndRestoresToTheUsualPlace) {
  Case c("window_show_state");
  c.installRuntime();
  const rig::Run normalRun = {.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n"};
  const auto normal = c.run(normalRun);
  const std::string usual = field(normal.stubLine("Window "), "rect");
  ASSERT_EQ(usual.rfind("320,130,", 0), 0u) << usual;

  const struct {
    int show;
    const char* state;
  } starts[] = {{SW_SHOWMAXIMIZED_, "zoomed"}, {SW_SHOWMINIMIZED_, "iconic"}, {SW_SHOWMINNOACTIVE_, "iconic"}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.show);
    rig::Run run = normalRun;
    run.show = start.show;
    run.pageScript = "restore\ndescribe\nclose\n";
    const auto o = c.run(run);
    EXPECT_EQ(o.exitCode, 0);
    ASSERT_TRUE(o.stubHas("Runtime.startup-show " + std::to_string(start.show)));
    // Navigated in the state Windows gave it, with the usual place kept for a restore.
    const std::string shown = o.stubLine("Window ");
    EXPECT_EQ(field(shown, start.state), "1") << shown;
    EXPECT_EQ(field(shown, "normal"), usual) << shown;
    EXPECT_EQ(sizeOf(field(shown, "view")), field(shown, "client")) << shown;
    // Restored: the usual window, its client area 1280 x 820 and covered by the web view.
    const std::string restored = o.stubLine("Page.window");
    EXPECT_EQ(field(restored, "rect"), usual) << restored;
    EXPECT_EQ(field(restored, "client"), "1280x820");
    EXPECT_EQ(field(restored, "view"), "0,0,1280x820");
  }
}

// At 144 DPI (150 %) the window does no scaling of its own: the same device
// pixels, only the frame that Windows draws grows.
TEST(Window, AloneAScaledScreenKeepsTheGeometryInDevicePixels) {
  Case c("dpi_144");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .dpi = 144});
  EXPECT_EQ(o.exitCode, 0);
  const std::string shown = o.stubLine("Window ");
  EXPECT_EQ(field(shown, "dpi"), "144") << shown;
  const std::string rect = field(shown, "rect");
  EXPECT_EQ(rect.rfind("320,130,", 0), 0u) << shown;
  EXPECT_EQ(field(shown, "client"), "1280x820") << shown;
  EXPECT_EQ(field(shown, "view"), "0,0,1280x820") << shown;
  // The frame is the scaled one: wider than 96 DPI's 4 pixels a side.
  int width = 0;
  int height = 0;
  ASSERT_EQ(sscanf(sizeOf(rect).c_str(), "%dx%d", &width, &height), 2);
  EXPECT_GT(width, 1288);
  EXPECT_GT(height, 847);
  // Created at the centred place with the outer size 1280 x 820, in device pixels.
  const std::string created = o.stubLine("Environment.CreateCoreWebView2Controller");
  EXPECT_EQ(field(created, "rect"), "320,130,1280x820") << created;
}

TEST(Window, OnASmallScreenItStaysInsideTheWorkAreaWithTheLargestClientThatFits) {
  Case c("small_screen");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .smallScreen = true});
  EXPECT_EQ(o.exitCode, 0);
  const int at = o.stubIndex("Window ");
  ASSERT_GE(at, 0);
  ASSERT_NE(o.stub[at].find(" screen=1366x768 "), std::string::npos) << o.stub[at];
  const Geometry g = geometryOf(o.stub[at]);
  // Wholly inside the work area ...
  EXPECT_GE(g.left, g.workLeft);
  EXPECT_GE(g.top, g.workTop);
  EXPECT_LE(g.left + g.width, g.workRight);
  EXPECT_LE(g.top + g.height, g.workBottom);
  // ... the full 1280 wide, and as tall as the work area allows.
  EXPECT_EQ(g.clientWidth, 1280);
  EXPECT_EQ(g.height, g.workBottom - g.workTop);
  EXPECT_LT(g.clientHeight, 820);
  // Centred there.
  EXPECT_LE(std::abs((g.left - g.workLeft) - (g.workRight - g.left - g.width)), 1);
  EXPECT_EQ(o.stubLine("Controller.put_Bounds 0,0,1280,"),
            "Controller.put_Bounds 0,0,1280," + std::to_string(g.clientHeight));
}

TEST(Window, AloneEveryMouseActionOnTheFrameEndsWithTheFocusInThePage) {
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
    return o.stubLine("Page.window", o.stubIndex(action, from));
  };
  EXPECT_NE(windowAfter("Page.release").find(" rect=380,170,"), std::string::npos);
  const int maximise = o.stubIndex("Page.click maxbutton");
  EXPECT_NE(windowAfter("Page.click maxbutton").find(" zoomed=1 "), std::string::npos);
  const std::string restored = windowAfter("Page.click maxbutton", maximise + 1);
  EXPECT_NE(restored.find(" rect=380,170,1288x847 "), std::string::npos) << restored;
  EXPECT_NE(restored.find(" zoomed=0 "), std::string::npos) << restored;
}

TEST(Window, AloneAnotherProgramInFrontKeepsTheKeyboardAfterASlowStartOrRebuild) {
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
    // The web view that became ready last: the first, or the rebuilt one.
    const int ready = o.stubIndex("Controller.get_CoreWebView2", t.script[0] ? o.stubIndex("Page.processfailed 0") : 0);
    ASSERT_GE(ready, 0);
    EXPECT_EQ(o.stubLines({"Controller.MoveFocus"}, ready).size(), t.switched ? 0u : 1u);
    EXPECT_TRUE(o.stubHas(t.switched ? "Page.foreground ZolvaOtherProgram" : "Page.foreground host"));
    EXPECT_EQ(o.stubCount("Other.char 7"), t.switched ? 1 : 0);
    EXPECT_EQ(o.stubCount("View.char 7"), t.switched ? 0 : 1);
  }
}

TEST(Window, AloneAMinimiseMovesNoFocus) {
  Case c("minimise");
  c.installRuntime();
  // The window is active when its minimise button is clicked. Minimising
  // activates no other window by itself under Wine: another window is
  // clicked right after, as Windows would activate one.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "wait 300\nclick other\nwait 300\nclick caption\nwait 400\n"
                                      "click minbutton\n+click other\nwait 400\ndescribe\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  const int minimised = o.stubIndex("Page.click minbutton");
  ASSERT_GE(minimised, 0);
  EXPECT_EQ(o.stub[minimised], "Page.click minbutton");
  EXPECT_NE(o.stubLine("Page.window", minimised).find(" iconic=1 "), std::string::npos);
  EXPECT_EQ(o.stubLines({"Controller.MoveFocus"}, minimised).size(), 0u);
}

TEST(Window, WindowsOrAnInstallerEndingTheSessionClosesTheProgram) {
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
