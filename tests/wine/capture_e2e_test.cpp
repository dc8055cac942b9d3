// The capture script for the people who look after shop PCs
// (deploy/zolva-capture.cmd), run by Wine's cmd as a shortcut runs it: it
// starts the Zolva.exe beside it with its own arguments, waits for it, and
// keeps every start's standard error and exit status in a file of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "wine_rig.hpp"

namespace {

namespace fs = std::filesystem;
using rig::Case;

constexpr const char* kCmd = "C:\\windows\\system32\\cmd.exe";

// One start's file: its first line, what Zolva wrote, and its last line.
struct CapturedStart {
  std::string name;
  std::string first;
  std::string middle;
  std::string last;
};

CapturedStart parse(const std::string& name, const std::string& text) {
  CapturedStart c{name, "", "", ""};
  const size_t firstEnd = text.find('\n');
  if (firstEnd == std::string::npos) return c;
  size_t lastBegin = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
  if (lastBegin == std::string::npos || lastBegin < firstEnd) lastBegin = firstEnd;
  const auto trimmed = [](std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  };
  c.first = trimmed(text.substr(0, firstEnd));
  c.middle = lastBegin > firstEnd ? text.substr(firstEnd + 1, lastBegin - firstEnd) : "";
  c.last = trimmed(text.substr(lastBegin + 1));
  return c;
}

// Every file in the capture folder, oldest first; a claim left behind is a fault.
std::vector<CapturedStart> captures(const std::string& folder) {
  std::vector<std::pair<fs::file_time_type, CapturedStart>> found;
  if (fs::exists(folder)) {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      EXPECT_TRUE(e.is_regular_file()) << "left behind: " << e.path().filename();
      if (!e.is_regular_file()) continue;
      found.emplace_back(e.last_write_time(), parse(e.path().filename().string(), rig::readFile(e.path().string())));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CapturedStart> out;
  for (auto& [when, c] : found) out.push_back(std::move(c));
  return out;
}

std::string thisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(1900 + local.tm_year);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A start captured whole: a file named for its start, the date, the time and
// the command first, then Zolva's lines, and its exit status last.
void expectFrame(const CapturedStart& c, const std::string& command, int status) {
  EXPECT_EQ(c.name.rfind("zolva-", 0), 0u) << c.name;
  EXPECT_NE(c.name.find(thisYear()), std::string::npos) << "no date in the name: " << c.name;
  EXPECT_TRUE(endsWith(c.name, ".txt")) << c.name;
  EXPECT_NE(c.first.find(thisYear()), std::string::npos) << c.first;
  EXPECT_TRUE(endsWith(c.first, command)) << c.first;
  EXPECT_EQ(c.last, "exit " + std::to_string(status));
}

class Capture : public testing::Test {
 protected:
  static void install(Case& c) {
    c.installRuntime();
    fs::copy_file(std::string(ZOLVA_SOURCE) + "/deploy/zolva-capture.cmd", c.host("app/zolva-capture.cmd"),
                  fs::copy_options::overwrite_existing);
  }
  static std::string script(const Case& c) { return c.win("app\\zolva-capture.cmd"); }
};

// A creation that keeps failing and a wrong option: each start's lines and
// status, as Zolva gave them, in a file of its own; the script ends with
// Zolva's status too.
TEST_F(Capture, KeepsEachStartsLinesAndStatus) {
  Case c("capture");
  install(c);
  const std::string zolva = c.win("app\\Zolva.exe");
  const struct {
    const char* name;
    std::string args;
    const char* fail;
    std::vector<std::string> lines;  // dated
    std::string text;                // or the exact bytes
    int status;
  } cases[] = {
      {"failing creation", "-no-shortcut", "environment=80004005",
       std::vector<std::string>(3, "Creating environment failed with 80004005"), "", 1},
      {"option error",
       "-no-shortcut -colour red",
       "",
       {},
       "flag provided but not defined: -colour\n" + rig::usageFor(zolva),
       2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& t = cases[i];
    SCOPED_TRACE(t.name);
    const auto o =
        c.run({.commandLine = "cmd /c " + script(c) + " " + t.args, .pageScript = "close\n", .fail = t.fail}, kCmd);
    EXPECT_EQ(o.exitCode, t.status);
    EXPECT_EQ(o.stderrText, "") << "the script itself wrote something";
    const std::vector<CapturedStart> files = captures(c.host("local/Zolva/capture"));
    ASSERT_EQ(files.size(), i + 1) << "one new file per start";
    const CapturedStart& mine = files.back();
    expectFrame(mine, "\"" + zolva + "\" " + t.args, t.status);
    if (t.lines.empty()) {
      EXPECT_EQ(mine.middle, t.text);
    } else {
      EXPECT_EQ(rig::diagnostics(mine.middle), t.lines);
    }
  }
}

}  // namespace

namespace {

// Two starts in the same moment (a cashier's double click): under Wine both
// draw the same number and the clock says the same minute, and each start
// still gets a file of its own, whole, with nothing of the other's in it.
TEST_F(Capture, TwoStartsAtOnceEachGetAFileOfTheirOwn) {
  Case shared("capture_shared");
  Case first("capture_first");
  Case second("capture_second");
  install(first);
  install(second);
  const std::string local = shared.win("local");
  const struct {
    Case* c;
    const char* args;
    const char* fail;
    const char* line;
  } starts[] = {
      {&first, "-no-shortcut", "environment#1=80004005", "Creating environment failed with 80004005"},
      {&second, "-no-shortcut -admin", "controller#1=80070005", "Creating controller failed with 80070005"},
  };
  rig::Outcome outcomes[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      const auto& s = starts[i];
      outcomes[i] = s.c->run({.commandLine = "cmd /c " + script(*s.c) + " " + s.args,
                              .env = {{"LOCALAPPDATA", local}},
                              .pageScript = "wait 1500\nclose\n",
                              .fail = s.fail},
                             kCmd);
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<CapturedStart> files = captures(shared.host("local/Zolva/capture"));
  ASSERT_EQ(files.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto& s = starts[i];
    SCOPED_TRACE(s.args);
    EXPECT_EQ(outcomes[i].exitCode, 0);
    EXPECT_EQ(outcomes[i].stubCount("WebView.Navigate"), 1);
    const std::string command = "\"" + s.c->win("app\\Zolva.exe") + "\" " + s.args;
    const auto mine =
        std::find_if(files.begin(), files.end(), [&](const CapturedStart& f) { return endsWith(f.first, command); });
    ASSERT_NE(mine, files.end());
    expectFrame(*mine, command, 0);
    EXPECT_EQ(rig::diagnostics(mine->middle), std::vector<std::string>{s.line});
  }
}

// A shortcut to the script set to "Run: Minimised" minimises cmd's window
// only: under Wine, cmd starts Zolva with the usual show state, and the start
// is captured whole.
TEST_F(Capture, FromAMinimisedShortcutZolvaOpensAsUsual) {
  Case c("capture_minimised");
  install(c);
  const auto o = c.run({.commandLine = "cmd /c " + script(c) + " -no-shortcut",
                        .pageScript = "describe\nclose\n",
                        .show = 7 /* SW_SHOWMINNOACTIVE */},
                       kCmd);
  EXPECT_EQ(o.exitCode, 0);
  const std::vector<std::string> windows = o.stubLines({"Page.window"});
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(windows[0].find(" iconic=0"), std::string::npos) << windows[0];
  const std::vector<CapturedStart> files = captures(c.host("local/Zolva/capture"));
  ASSERT_EQ(files.size(), 1u);
  expectFrame(files[0], "\"" + c.win("app\\Zolva.exe") + "\" -no-shortcut", 0);
  EXPECT_EQ(files[0].middle, "");
}

}  // namespace

namespace {

// What cmd would read as its own (an ampersand, parentheses) reaches Zolva
// inside quotes as it was given, and the first line shows it so.
TEST_F(Capture, ArgumentsReachZolvaAsGiven) {
  Case c("capture_arguments");
  install(c);
  const std::string args = "-no-shortcut -url \"https://shop.zolva.example/a(1)?x=1&y=2\"";
  const auto o = c.run({.commandLine = "cmd /c " + script(c) + " " + args, .pageScript = "close\n"}, kCmd);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.stubCount("WebView.Navigate https://shop.zolva.example/a(1)?x=1&y=2"), 1);
  const std::vector<CapturedStart> files = captures(c.host("local/Zolva/capture"));
  ASSERT_EQ(files.size(), 1u);
  expectFrame(files[0], "\"" + c.win("app\\Zolva.exe") + "\" " + args, 0);
}

}  // namespace
