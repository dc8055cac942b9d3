/*
 * Checks the script text that creates the shortcuts without running PowerShell. shortcutTable
 * makes the rows from two base folders, shortcutScript joins them with the executable's path into
 * a single line, and powershellArguments with encodeCommandLine turns that line into a command
 * line. The later tests take the rules this rests on: quoting, splitting the line back into
 * arguments, and deciding whether a marker's text names the executable.
 */
#include "core/shortcut_script.hpp"

#include <gtest/gtest.h>

#include "core/command_line.hpp"

namespace zolva {
namespace {

// 'Stop' makes errors that PowerShell would otherwise report and pass over end the script. $w is
// created once and shared by the groups that follow.
constexpr char kPrefix[] = "$ErrorActionPreference='Stop';$w=New-Object -ComObject WScript.Shell;";

// Pastes its arguments in unchanged, so callers pass them already quoted and the expected text
// does not depend on quotePowerShell. Each group reuses $s, which is why Save has to come before
// the next group.
std::string group(const std::string& link, const std::string& target, const std::string& args,
                  const std::string& folder, const std::string& icon) {
  return "$s=$w.CreateShortcut(" + link + ");$s.TargetPath=" + target + ";$s.Arguments=" + args +
         ";$s.WorkingDirectory=" + folder + ";$s.IconLocation=" + icon + ";$s.Save();";
}

TEST(ShortcutScript, PrefixIs69Bytes) { EXPECT_EQ(std::string(kPrefix).size(), 69u); }

TEST(ShortcutScript, ThreeGroupsInTableOrder) {
  const auto table = shortcutTable("C:\\Users\\user1", "C:\\Users\\user1\\AppData\\Roaming");
  const std::string exe = "C:\\Apps\\Zolva\\Zolva.exe";
  // Opens a single quote and leaves it open; each use appends the file name and the closing quote.
  const std::string programs = "'C:\\Users\\user1\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";
  const std::string expected = std::string(kPrefix) +
                               group("'C:\\Users\\user1\\Desktop\\Zolva 掌柜.lnk'", "'C:\\Apps\\Zolva\\Zolva.exe'",
                                     "''", "'C:\\Apps\\Zolva'", "'C:\\Apps\\Zolva\\Zolva.exe,0'") +
                               group(programs + "Zolva 掌柜.lnk'", "'C:\\Apps\\Zolva\\Zolva.exe'", "''",
                                     "'C:\\Apps\\Zolva'", "'C:\\Apps\\Zolva\\Zolva.exe,0'") +
                               group(programs + "Zolva 管理后台.lnk'", "'C:\\Apps\\Zolva\\Zolva.exe'", "'--admin'",
                                     "'C:\\Apps\\Zolva'", "'C:\\Apps\\Zolva\\Zolva.exe,0'");
  EXPECT_EQ(shortcutScript(table, exe), expected);
  // Given the equality above, this also shows that the real script is one line.
  EXPECT_EQ(expected.find('\n'), std::string::npos);
}

// An empty base folder adds no leading backslash, which would have made the path start at the
// drive's root.
TEST(ShortcutScript, UnsetVariablesGiveRelativePaths) {
  const auto table = shortcutTable("", "");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].path, "Desktop\\Zolva 掌柜.lnk");
  EXPECT_EQ(table[1].path, "Microsoft\\Windows\\Start Menu\\Programs\\Zolva 掌柜.lnk");
  EXPECT_EQ(table[2].path, "Microsoft\\Windows\\Start Menu\\Programs\\Zolva 管理后台.lnk");
  EXPECT_EQ(table[2].arguments, "--admin");
}

// The folder of C:\Zolva.exe has to stay "C:\": a bare "C:" means the current directory on that
// drive.
TEST(ShortcutScript, DriveRootExecutableKeepsItsSeparator) {
  const std::string script = shortcutScript(shortcutTable("U", "A"), "C:\\Zolva.exe");
  EXPECT_NE(script.find("$s.WorkingDirectory='C:\\';"), std::string::npos);
  EXPECT_NE(script.find("$s.IconLocation='C:\\Zolva.exe,0';"), std::string::npos);
}

TEST(QuotePowerShell, DoublesEverySingleQuoteCharacter) {
  EXPECT_EQ(quotePowerShell(""), "''");
  EXPECT_EQ(quotePowerShell("C:\\Tools\\it's\\Zolva.exe"), "'C:\\Tools\\it''s\\Zolva.exe'");
  // PowerShell also takes these four typographic marks as single quotes, so each is doubled with
  // itself; left single, one would end the string early.
  EXPECT_EQ(quotePowerShell("a\u2018b\u2019c\u201ad\u201be"),
            "'a\u2018\u2018b\u2019\u2019c\u201a\u201ad\u201b\u201be'");
  // Inside single quotes a dollar sign, a backtick and double quotes of either shape are literal
  // and stay as they are.
  EXPECT_EQ(quotePowerShell("$x `y \"z\" \u201cq\u201d"), "'$x `y \"z\" \u201cq\u201d'");
}

TEST(PowershellArguments, EncodeToOneQuotedScript) {
  // The quotes around Apps would end the -Command argument early if encodeCommandLine did not
  // escape them; splitting the line must give the same arguments back.
  const std::string script = shortcutScript(shortcutTable("C:\\U", "C:\\A"), "C:\\My \"Apps\"\\Zolva.exe");
  const std::string line = encodeCommandLine(powershellArguments(script));
  const std::string head = "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"";
  ASSERT_EQ(line.substr(0, head.size()), head);
  EXPECT_EQ(line.back(), '"');
  EXPECT_EQ(splitCommandLine(line), powershellArguments(script));
}

struct MarkerCase {
  std::string content;
  bool records;
};

TEST(Marker, TrimsUnicodeWhiteSpaceButNotTheByteOrderMark) {
  const std::string path = "C:\\Apps\\Zolva.exe";
  const MarkerCase cases[] = {
      {path, true},
      {path + "\r\n", true},
      {"  \t" + path + " \t\v\f", true},
      {"\u00a0\u0085" + path + "\u3000\u2029\u205f", true},
      {"\ufeff" + path, false},
      {path + "\ufeff", false},
      {"c:\\apps\\zolva.exe", false},
      {"C:\\Apps\\Zolva.exe.old", false},
      {"", false},
      {"\u200b" + path, false},  // zero-width space is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(markerRecords(c.content, path), c.records);
  }
  // A byte that is not valid UTF-8 is kept, while the spaces around it still go.
  EXPECT_EQ(trimWhiteSpace(" \xff "), "\xff");
  EXPECT_EQ(trimWhiteSpace(" \u00a0 "), "");
}

}  // namespace
}  // namespace zolva
