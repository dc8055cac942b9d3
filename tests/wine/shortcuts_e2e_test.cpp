// The shortcut installer through the real executable, with a stand-in
// powershell.exe that records how it was started.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "wine_rig.hpp"

namespace {

using rig::Case;
using rig::Run;

std::string expectedCommandLine(const Case& c, const std::string& exeFolder) {
  const std::string exe = c.win(exeFolder + "\\Zolva.exe");
  const std::string folder = c.win(exeFolder);
  const std::string programs = c.win("roaming") + "\\Microsoft\\Windows\\Start Menu\\Programs\\";
  auto group = [&](const std::string& link, const std::string& args) {
    return "$s=$w.CreateShortcut('" + link + "');$s.TargetPath='" + exe + "';$s.Arguments='" + args +
           "';$s.WorkingDirectory='" + folder + "';$s.IconLocation='" + exe + ",0';$s.Save();";
  };
  return "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \""
         "$ErrorActionPreference='Stop';$w=New-Object -ComObject WScript.Shell;" +
         group(c.win("home") + "\\Desktop\\Zolva 掌柜.lnk", "") + group(programs + "Zolva 掌柜.lnk", "") +
         group(programs + "Zolva 管理后台.lnk", "--admin") + "\"";
}

// A case folder with the stand-in runtime and a stand-in powershell.exe in ps\.
Case withPowershell(const std::string& name) {
  Case c(name);
  c.installRuntime();
  c.installPowershell("ps");
  return c;
}

Run start(const Case& c, const std::string& extra = "") {
  return {.commandLine = "Zolva.exe" + extra,
          .env = {{"PATH", c.win("ps") + ";C:\\windows\\system32"}},
          .pageScript = "close\n",
          .sentinel = true};
}

TEST(Shortcuts, FirstStartRunsPowershellOnceThenRecordsThePath) {
  Case c = withPowershell("shortcuts_first");
  auto o = c.run(start(c));
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_EQ(o.powershellRuns(), 1) << o.powershell;
  EXPECT_NE(o.powershell.find("commandline=" + expectedCommandLine(c, "app") + "\n"), std::string::npos)
      << o.powershell;
  EXPECT_NE(o.powershell.find("cwd=" + c.win() + "\n"), std::string::npos) << o.powershell;
  // Hidden, standard streams on NUL, nothing else inherited.
  EXPECT_NE(o.powershell.find("startflags=257 show=0\n"), std::string::npos) << o.powershell;
  EXPECT_NE(o.powershell.find("console=0\n"), std::string::npos) << o.powershell;
  for (const char* stream : {"stdin=type2", "stdout=type2", "stderr=type2"}) {
    EXPECT_NE(o.powershell.find(stream), std::string::npos) << stream << "\n" << o.powershell;
  }
  EXPECT_NE(o.powershell.find("sentinel=absent\n"), std::string::npos) << o.powershell;
  // The window opened only after PowerShell had ended.
  EXPECT_TRUE(o.stubHas("WebView.Navigate"));
  EXPECT_EQ(rig::readFile(c.host("local/Zolva/shortcuts.txt")), c.win("app\\Zolva.exe"));

  o = c.run(start(c));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.powershellRuns(), 0);
}

TEST(Shortcuts, MarkerWithLineEndStillMatchesAndAByteOrderMarkDoesNot) {
  Case c = withPowershell("shortcuts_marker_forms");
  std::filesystem::create_directories(c.host("local/Zolva"));
  std::ofstream(c.host("local/Zolva/shortcuts.txt"), std::ios::binary) << " \t" << c.win("app\\Zolva.exe") << "\r\n";
  EXPECT_EQ(c.run(start(c)).powershellRuns(), 0);
  std::ofstream(c.host("local/Zolva/shortcuts.txt"), std::ios::binary) << "\xEF\xBB\xBF" << c.win("app\\Zolva.exe");
  EXPECT_EQ(c.run(start(c)).powershellRuns(), 1);
  EXPECT_EQ(rig::readFile(c.host("local/Zolva/shortcuts.txt")), c.win("app\\Zolva.exe"));
}

TEST(Shortcuts, FailedRunLeavesNoMarker) {
  Case c = withPowershell("shortcuts_failed");
  rig::Run r = start(c);
  r.env.push_back({"ZOLVA_PS_EXIT", "3"});
  for (int i = 0; i < 2; ++i) {
    const auto o = c.run(r);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.powershellRuns(), 1);
    EXPECT_FALSE(rig::exists(c.host("local/Zolva/shortcuts.txt")));
  }
}

TEST(Shortcuts, MovedExecutableRunsAgain) {
  Case c = withPowershell("shortcuts_moved");
  EXPECT_EQ(c.run(start(c)).powershellRuns(), 1);
  c.copyProgram("elsewhere");
  c.installRuntime("elsewhere");
  const auto o = c.run(start(c), "elsewhere\\Zolva.exe");
  ASSERT_EQ(o.powershellRuns(), 1);
  EXPECT_NE(o.powershell.find(expectedCommandLine(c, "elsewhere")), std::string::npos) << o.powershell;
  EXPECT_EQ(rig::readFile(c.host("local/Zolva/shortcuts.txt")), c.win("elsewhere\\Zolva.exe"));
}

TEST(Shortcuts, NoShortcutRunsNothingAndTouchesNoMarker) {
  Case c = withPowershell("shortcuts_disabled");
  const auto o = c.run(start(c, " -no-shortcut"));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.powershellRuns(), 0);
  EXPECT_FALSE(rig::exists(c.host("local/Zolva/shortcuts.txt")));
  EXPECT_TRUE(rig::exists(c.host("local/Zolva")));
}

TEST(Shortcuts, DifferentPowershellInTheCurrentFolderMeansNoRun) {
  Case c = withPowershell("shortcuts_current_folder");
  c.installPowershell("cwd");
  rig::Run r = start(c);
  r.cwd = c.win("cwd");
  auto o = c.run(r);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.powershellRuns(), 0);
  EXPECT_FALSE(rig::exists(c.host("local/Zolva/shortcuts.txt")));
  // Not looked for in the current folder: the one on PATH runs.
  r.env.push_back({"NoDefaultCurrentDirectoryInExePath", ""});
  o = c.run(r);
  EXPECT_EQ(o.powershellRuns(), 1);
  EXPECT_NE(o.powershell.find("cwd=" + c.win("cwd") + "\n"), std::string::npos);
}

TEST(Shortcuts, WithoutADataFolderItRunsEveryTime) {
  Case c = withPowershell("shortcuts_no_data_folder");
  std::ofstream(c.host("blocked")) << "a file where a folder should be";
  rig::Run r = start(c);
  r.env.push_back({"LOCALAPPDATA", c.win("blocked")});
  for (int i = 0; i < 2; ++i) {
    const auto o = c.run(r);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.powershellRuns(), 1);
  }
}

TEST(Shortcuts, UnsetProfileFoldersGiveRelativeShortcutPaths) {
  Case c = withPowershell("shortcuts_unset_profile");
  rig::Run r = start(c);
  r.unset = {"USERPROFILE", "APPDATA"};
  const auto o = c.run(r);
  ASSERT_EQ(o.powershellRuns(), 1);
  EXPECT_NE(o.powershell.find("CreateShortcut('Desktop\\Zolva 掌柜.lnk')"), std::string::npos) << o.powershell;
  EXPECT_NE(o.powershell.find("CreateShortcut('Microsoft\\Windows\\Start Menu\\Programs\\Zolva 管理后台.lnk')"),
            std::string::npos);
}

}  // namespace
