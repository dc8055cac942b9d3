// The application window and the web view's creation, through the real
// executable and the stand-in runtime.
#include <gtest/gtest.h>

#include <filesystem>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// STARTUPINFO show states, as a shortcut's "Run" setting gives them.
constexpr int SW_SHOWMINIMIZED_ = 2;
constexpr int SW_SHOWMAXIMIZED_ = 3;
constexpr int SW_SHOWMINNOACTIVE_ = 7;

const char kNoticeEscaped[] =
    "\\u6253\\u5f00 Zolva \\u9700\\u8981\\u5fae\\u8f6f\\u7684 WebView2 \\u8fd0\\u884c\\u5e93\\uff08Windows 10 / 11 "
    "\\u4e00\\u822c\\u81ea\\u5e26\\uff09\\u3002\\u000a\\u70b9\\u201c\\u786e\\u5b9a\\u201d\\u6253\\u5f00\\u5fae\\u8f6f"
    "\\u4e0b\\u8f7d\\u9875\\uff0c\\u5b89\\u88c5\\u540e\\u518d\\u6253\\u5f00 Zolva\\u3002\\u000a\\u000aZolva needs the "
    "Microsoft WebView2 Runtime. Press OK to open the download page, install it, then open Zolva again.";

TEST(Window, OpensCentredSizedAndNavigatedOnOneThread) {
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

  // Handlers, bridge script and settings all come before the navigation.
  const char* order[] = {"Deliver controller 0",
                         "Controller.get_CoreWebView2",
                         "WebView.add_WebMessageReceived",
                         "WebView.add_PermissionRequested",
                         "Controller.MoveFocus 0",  // the window was activated before the web view was ready
                         "WebView.AddScriptToExecuteOnDocumentCreated "
                         "window.external={invoke:s=>window.chrome.webview.postMessage(s)} nohandler",
                         "Controller.put_Bounds 0,0,",
                         "WebView.get_Settings",
                         "Settings.put_AreDefaultContextMenusEnabled 0",
                         "Settings.put_AreDevToolsEnabled 0",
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
  EXPECT_NE(o.stub[o.stubIndex("Window ")].find("title=Zolva 管理后台 "), std::string::npos);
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
  EXPECT_NE(o.stub[o.stubIndex("Page.client")], "Page.client 1280,820");  // the resize did change it
  const int moved = o.stubIndex("Page.move");
  ASSERT_GE(moved, 0);
  EXPECT_EQ(o.stub[moved + 1], "Controller.NotifyParentWindowPositionChanged");
  const int activated = o.stubIndex("Page.activate");
  ASSERT_GE(activated, 0);
  EXPECT_EQ(o.stub[activated + 1], "Controller.MoveFocus 0");
}

// The value of "key=" in a stand-in line, up to the next space.
std::string field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "(no " + key + ")";
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

// "L,T,WxH" with L and T dropped: the size alone.
std::string sizeOf(const std::string& rect) { return rect.substr(rect.rfind(',') + 1); }

TEST(Window, AMaximisedOrMinimisedStartKeepsItsStateAndRestoresToTheUsualPlace) {
  Case c("window_show_state");
  c.installRuntime();
  const rig::Run normalRun = {.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n"};
  const auto normal = c.run(normalRun);
  const std::string usual = field(normal.stub[normal.stubIndex("Window ")], "rect");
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
    EXPECT_EQ(o.faults(), std::vector<std::string>{});
    ASSERT_TRUE(o.stubHas("Runtime.startup-show " + std::to_string(start.show)));
    // Navigated in the state Windows gave it, with the usual place kept for a restore.
    const std::string shown = o.stub[o.stubIndex("Window ")];
    EXPECT_EQ(field(shown, start.state), "1") << shown;
    EXPECT_EQ(field(shown, "normal"), usual) << shown;
    EXPECT_EQ(sizeOf(field(shown, "view")), field(shown, "client")) << shown;
    // Restored: the usual window, its client area 1280 x 820 and covered by the web view.
    const std::string restored = o.stub[o.stubIndex("Page.window")];
    EXPECT_EQ(field(restored, "rect"), usual) << restored;
    EXPECT_EQ(field(restored, "client"), "1280x820");
    EXPECT_EQ(field(restored, "view"), "0,0,1280x820");
  }
}

// At 144 DPI (150 %) the window does no scaling of its own: the same device
// pixels, only the frame that Windows draws grows.
TEST(Dpi, ScaledScreenKeepsTheGeometryInDevicePixels) {
  Case c("dpi_144");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n", .dpi = 144});
  EXPECT_EQ(o.exitCode, 0);
  const std::string shown = o.stub[o.stubIndex("Window ")];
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
  const std::string created = o.stub[o.stubIndex("Environment.CreateCoreWebView2Controller")];
  EXPECT_EQ(field(created, "rect"), "320,130,1280x820") << created;
}

struct NoticeCase {
  const char* name;
  const char* args;
  const char* answer;
  bool opensBrowser;
  const char* windowTitle;
};

TEST(Window, MissingRuntimeShowsTheNotice) {
  const NoticeCase cases[] = {
      {"notice_ok", "Zolva.exe -no-shortcut", "ok", true, "Zolva 掌柜"},
      {"notice_cancel", "Zolva.exe -no-shortcut", "cancel", false, "Zolva 掌柜"},
      {"notice_close", "Zolva.exe -admin -no-shortcut", "close", false, "Zolva 管理后台"},
  };
  for (const auto& n : cases) {
    SCOPED_TRACE(n.name);
    Case c(n.name);
    const auto o = c.run({.commandLine = n.args, .dialog = n.answer});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(rig::diagnostics(o.stderrText),
              std::vector<std::string>{"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: "
                                       "error 0000007e: Module not found. -- or from memory: no loader image is built "
                                       "into this executable"});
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
    EXPECT_EQ(browser, n.opensBrowser
                           ? "\"C:\\t\\bin\\browser.exe\" \"https://go.microsoft.com/fwlink/p/?LinkId=2124703\"\n"
                           : "");
  }
}

struct FailureCase {
  const char* fail;
  int exitCode;
  const char* line;
  bool notice;
};

TEST(Window, RuntimeFailures) {
  const FailureCase cases[] = {
      {"create=80070002", 0, "Result: 80070002", true},
      {"create=1", 0, "Result: 00000001", true},
      {"environment=80004005", 1, "Creating environment failed with 80004005", false},
      {"controller=80004005", 1, "Creating controller failed with 80004005", false},
      {"controller-request=80070005", 1, "Creating controller failed with 80070005", false},
      {"get-settings=80004002", 1, "ICoreWebView2::get_Settings failed with 80004002", false},
      {"context-menus=80004005", 1, "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled failed with 80004005",
       false},
      {"dev-tools=8000ffff", 1, "ICoreWebView2Settings::put_AreDevToolsEnabled failed with 8000ffff", false},
  };
  Case c("window_failures");
  c.installRuntime();
  for (const auto& f : cases) {
    SCOPED_TRACE(f.fail);
    const auto o =
        c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel", .pageScript = "close\n", .fail = f.fail});
    EXPECT_EQ(o.exitCode, f.exitCode);
    EXPECT_EQ(rig::diagnostics(o.stderrText), std::vector<std::string>{f.line});
    EXPECT_EQ(o.dialog.empty(), !f.notice) << o.dialog;
    EXPECT_FALSE(o.stubHas("WebView.Navigate"));
  }
}

TEST(Window, ClosedBeforeTheWebViewIsReady) {
  Case c("window_closed_early");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .dialog = "cancel", .fail = "close-before-ready"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stderrText, "");
  EXPECT_EQ(o.dialog, "");
  EXPECT_FALSE(o.stubHas("Controller."));
}

TEST(Window, LoaderImageServesWithoutAFileOnDisk) {
  Case c("window_embedded");
  c.useEmbeddedBuild();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "message {\"id\":1}\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stderrText, "");
  EXPECT_TRUE(o.stubHas("CreateCoreWebView2EnvironmentWithOptions browser=(null)"));
  EXPECT_NE(o.stub[o.stubIndex("CreateCore")].find("from=memory"), std::string::npos);
  EXPECT_TRUE(o.stubHas("WebView.ExecuteScript window._rpc[1].resolve(null); window._rpc[1] = undefined"));
}

TEST(Window, ALoaderOnDiskWithoutTheEntryPointGivesWayToTheBuiltInImage) {
  if (!rig::exists(rig::windowsBuild("standins/tls_image.dll"))) GTEST_SKIP() << "built without clang";
  Case c("window_disk_without_entry");
  c.useEmbeddedBuild();
  // A DLL by that name without the export: it is unloaded again.
  std::filesystem::copy_file(rig::windowsBuild("standins/tls_image.dll"), c.host("app/WebView2Loader.dll"));
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.stub[o.stubIndex("CreateCore")].find("from=memory"), std::string::npos);
  EXPECT_TRUE(o.stubHas("Runtime.loaded-from-disk WebView2Loader.dll=0"));
}

TEST(Window, LoaderOnDiskIsPreferredToTheBuiltInImage) {
  Case c("window_disk_first");
  c.useEmbeddedBuild();
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.stub[o.stubIndex("CreateCore")].find("from=disk"), std::string::npos);
}

}  // namespace
