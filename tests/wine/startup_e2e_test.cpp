// Start-up through the real executable: help, option errors, the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "wine_rig.hpp"

namespace {

using rig::Case;
using rig::Run;

// One row of the table: args goes after the quoted executable path, and stderr must equal message
// followed directly by the usage text, so a help row expects the usage alone.
struct HelpOrError {
  const char* args;
  int exitCode;
  const char* message;  // before the usage text; empty for help
};

TEST(Startup, HelpAndOptionErrorsWriteExactBytesAndTouchNothing) {
  // The "--help=x -bogus" row expects exit code 0 and no complaint about -bogus, so help has to
  // win before later options are looked at. The -URL row pins option names as case-sensitive,
  // since -url is defined.
  const HelpOrError cases[] = {
      {"-h", 0, ""},
      {"--help=x -bogus", 0, ""},
      {"-admin=yes", 2, "invalid boolean value \"yes\" for -admin: parse error\n"},
      {"-url", 2, "flag needs an argument: -url\n"},
      {"-URL x", 2, "flag provided but not defined: -URL\n"},
      {"---x", 2, "bad flag syntax: ---x\n"},
  };
  Case c("startup_help");
  c.installRuntime();
  for (const auto& h : cases) {
    SCOPED_TRACE(h.args);
    const auto o = c.run({.commandLine = std::string("\"{exe}\" ") + h.args});
    EXPECT_EQ(o.exitCode, h.exitCode);
    EXPECT_EQ(o.stderrText, h.message + rig::usageFor(c.win("app\\Zolva.exe")));
    EXPECT_FALSE(rig::exists(c.host("local/Zolva")));
    EXPECT_TRUE(o.stub.empty());
    EXPECT_EQ(o.powershellRuns(), 0);
  }
}

TEST(Startup, UsageNamesTheFirstWordAsTyped) {
  Case c("startup_usage_name");
  // After C++ unescaping the first word is "some \"odd\" name"; the outer quotes go and each \"
  // becomes a plain quote, giving some "odd" name in the usage line.
  const auto o = c.run({.commandLine = "\"some \\\"odd\\\" name\" -help"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stderrText, rig::usageFor("some \"odd\" name"));
}

TEST(Startup, AConsoleShowsTheSameUnicodeText) {
  Case c("startup_console");
  const auto o = c.run({.commandLine = "Zolva.exe -admin=是", .console = true});
  EXPECT_EQ(o.exitCode, 2);
  // The console expands the tab to the next 8-column stop.
  EXPECT_EQ(o.console,
            "invalid boolean value \"是\" for -admin: parse error\n"
            "Usage of Zolva.exe:\n"
            "  -admin\n"
            "        打开管理后台\n"
            "  -no-shortcut\n"
            "        不自动建快捷方式\n"
            "  -url string\n"
            "        打开指定网址（只接受 https）\n"
            "\n");
}

TEST(Startup, NormalStartCreatesTheDataFolderAndOpensTheWindow) {
  Case c("startup_data_folder");
  c.installRuntime();
  // The variable mixes both slash kinds and ends in a backslash; the user data folder expected
  // below has single backslashes throughout.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .env = {{"LOCALAPPDATA", c.win("deep\\er/Local") + "\\"}},
                        .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(rig::exists(c.host("deep/er/Local/Zolva")));
  EXPECT_TRUE(
      o.stubHas("CreateCoreWebView2EnvironmentWithOptions browser=(null) userDataFolder=C:\\u005ct\\u005c"
                "startup_data_folder\\u005cdeep\\u005cer\\u005cLocal\\u005cZolva\\u005cWebView2 options=(null)"));
  EXPECT_EQ(o.stderrText, "");
}

TEST(Startup, AFileInTheWayOfTheDataFolderDoesNotStopStartUp) {
  Case c("startup_file_in_way");
  c.installRuntime();
  rig::Run r{.commandLine = "Zolva.exe -no-shortcut", .pageScript = "close\n"};
  // The parent folder must exist first, because ofstream creates no folders and would fail
  // silently, leaving nothing in the way. The temporary stream closes at the end of its statement,
  // so the file is complete before the run.
  std::filesystem::create_directories(c.host("local"));
  std::ofstream(c.host("local/Zolva")) << "not a folder";
  const auto o = c.run(r);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.stubHas("WebView.Navigate https://shop.zolva.example"));
}

TEST(Startup, UnsetLocalAppDataUsesTheCurrentFolder) {
  Case c("startup_no_localappdata");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut", .unset = {"LOCALAPPDATA"}, .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(rig::exists(c.host("Zolva")));
  // The match runs from "userDataFolder=" to the trailing space, so only the relative path
  // Zolva\WebView2 passes, with no drive or folder before it.
  EXPECT_TRUE(
      o.stubHas("CreateCoreWebView2EnvironmentWithOptions browser=(null) userDataFolder=Zolva\\u005cWebView2 "));
}

TEST(Startup, WindowedStartWithoutStandardHandlesRuns) {
  Case c("startup_no_std_handles");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut -url https://bad\\host",
                        .noStdHandles = true,
                        .pageScript = "message not json\nclose\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.stubHas("WebView.Navigate https://shop.zolva.example"));
}

TEST(Startup, EmptyCommandLineIsANormalStart) {
  Case c("startup_empty_command_line");
  c.installRuntime();
  // With no words at all there is also no -no-shortcut, unlike in the other normal starts here.
  const auto o = c.run({.commandLine = "", .env = {{"PATH", ""}}, .pageScript = "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.stubHas("WebView.Navigate https://shop.zolva.example"));
}

}  // namespace

namespace {

// A mistyped test fails: a page-script verb, a fail step and a setting that
// the stand-in runtime does not know are each a fault.
TEST(Startup, TheStandInRefusesWhatItDoesNotKnow) {
  rig::Case c("standin_unknown_names");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "nosuchverb\nclose\n",
                        .fail = "nosuchstep=80004005",
                        .runtime = "nosuchsetting=1",
                        .expectedFaults = {"UNKNOWN-VERB", "UNKNOWN-STEP", "UNKNOWN-SETTING"}});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.faults(), (std::vector<std::string>{"UNKNOWN-STEP nosuchstep=80004005", "UNKNOWN-SETTING nosuchsetting=1",
                                                  "UNKNOWN-VERB nosuchverb"}));
}

}  // namespace
