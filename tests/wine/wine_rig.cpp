/*
 * Runs a Windows program under Wine for one test case and collects what it leaves behind. Case
 * lays out a folder below C:\t on the Wine drive, and its install methods copy programs and
 * libraries into it. Its run method writes a page script and a job file there, has launch.exe
 * carry out the job, and reads the result and log files back into an Outcome, whose methods search
 * the log by line prefix. The folder is the state that all these steps share: constructing a Case
 * empties it, so installs come after that and before run, and later runs of the same Case find it
 * as the last one left it, apart from the logs.
 */
#include "wine_rig.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/utf.hpp"
#include "standins/escaped_utf16.hpp"
#include "standins/fault_marks.hpp"

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace fs = std::filesystem;

namespace rig {

namespace {

// Where the build put things (set by the build system).
fs::path rigRoot() { return ZOLVA_WINE_ROOT; }
fs::path driveC() { return rigRoot() / "prefix" / "drive_c"; }
fs::path winBuild() { return ZOLVA_WIN_BUILD; }
fs::path dist() { return ZOLVA_DIST; }

// The temporary stream closes at the end of the statement, so the text is in the file before a
// process that reads it is started.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// On the second display (1366 x 768) a second wineserver runs on its own
// prefix, which shares C:\t with the first.
// The program's exit status, as wine passes it on (its low 8 bits).
int runWine(const std::vector<std::string>& args, bool smallScreen = false) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  vars.push_back("WINEPREFIX=" + (rigRoot() / (smallScreen ? "prefix-small" : "prefix")).string());
  vars.push_back("WINEDEBUG=-all");
  vars.push_back("WINEDLLOVERRIDES=mscoree=;mshtml=");
  // The file holds the bare display number. A line end is cut off first: "99\n" becomes
  // DISPLAY=:99.
  std::string display = readFile((rigRoot() / (smallScreen ? "display-small" : "display")).string());
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  vars.push_back("DISPLAY=:" + display);
  std::vector<char*> envp;
  // These pointers go into the strings of vars, as those of argp go into argv: neither vector may
  // change before the spawn. Both arrays end with a null pointer.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = {"wine"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);

  // Wine's background services may keep inherited streams open: give it none.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 opens for reading, 1 and 2 for writing. Nothing printed there is seen, so results
  // come back through files or the exit status.
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "wine", &actions, nullptr, argp.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start wine");
  }
  posix_spawn_file_actions_destroy(&actions);
  // This limit holds for every start of Wine, the registry calls included, whatever timeout a job
  // carries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status;
  // With WNOHANG the call returns 0 while the child still runs, so the loop looks again every 10
  // ms.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      throw std::runtime_error("wine did not finish");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal gives -1, which no exit status (0 to 255) can be mistaken for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wine reads the screen's DPI from the registry when a process starts: set
// for one run (tests that set it run alone), and removed afterwards.
class ScreenDpi {
 public:
  ScreenDpi(int dpi, bool smallScreen) : set_(dpi > 0), smallScreen_(smallScreen) {
    if (set_) {
      // The /f switch suppresses the question before overwriting, which nobody could answer with
      // standard input on /dev/null.
      runWine({"reg", "add", kKey, "/v", "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
              smallScreen_);
    }
  }
  // An exception that left a destructor would end the whole test process, so a failed removal is
  // swallowed here.
  ~ScreenDpi() {
    if (!set_) return;
    try {
      runWine({"reg", "delete", kKey, "/v", "LogPixels", "/f"}, smallScreen_);
    } catch (const std::exception&) {
    }
  }
  // A copy would remove the registry value a second time, perhaps while the original still needs
  // it.
  ScreenDpi(const ScreenDpi&) = delete;

 private:
  static constexpr const char* kKey = "HKCU\\Control Panel\\Desktop";
  bool set_;
  // HKCU belongs to one prefix, so the value must be deleted on the same display it was set on.
  bool smallScreen_;
};

// A line end at the very end adds no empty line: "a\nb\n" gives two lines, as does "a\nb". Empty
// text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

}  // namespace

// A file that is missing reads as empty text, so logs that were never written need no check of
// their own.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

std::string escapedUtf16(const std::string& utf8) {
  return standin::escapeUtf16(std::u16string_view(zolva::utf8ToUtf16(utf8)));
}

// The pause after the file appears gives its writer time to fill it. Running out of time gives
// empty text, the same as an empty file.
std::string waitForFile(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return readFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

int runProgram(const std::vector<std::string>& args) { return runWine(args); }

std::string usageFor(const std::string& program) {
  return "Usage of " + program +
         ":\n  -admin\n    \t打开管理后台\n  -no-shortcut\n    \t不自动建快捷方式\n  -url string\n    "
         "\t打开指定网址（只接受 https）\n";
}

std::string answerLine(const std::string& id) {
  return "WebView.ExecuteScript window._rpc[" + id + "].resolve(null); window._rpc[" + id + "] = undefined nohandler";
}

// Empty when the loader is not there. Check this before installMicrosoftLoader, whose copy throws
// without a source file.
std::string microsoftLoader() { return fs::exists(ZOLVA_MICROSOFT_LOADER) ? ZOLVA_MICROSOFT_LOADER : ""; }

std::string windowsBuild(const std::string& relative) { return (winBuild() / relative).string(); }

// The whole line has to be "run"; a longer line that starts with it is not counted.
int Outcome::powershellRuns() const {
  int runs = 0;
  for (const auto& l : lines(powershell)) runs += l == "run";
  return runs;
}

std::string Outcome::orderFault(const std::vector<std::string>& prefixes, int from) const {
  int at = from - 1;
  for (const std::string& prefix : prefixes) {
    const int found = stubIndex(prefix, at + 1);
    if (found < 0) {
      // Until the first hit, at is from - 1 and may be -1, so stub[at] must not be read; the
      // message names the starting line instead.
      return "no line \"" + prefix + "\" " +
             (at < from ? "from line " + std::to_string(from) : "after \"" + stub[at] + "\"");
    }
    at = found;
  }
  return "";
}

// The rfind from position 0 is a starts-with test. A negative start counts as 0, so passing on the
// -1 of a failed search looks through the whole log again.
int Outcome::stubIndex(const std::string& prefix, int from) const {
  for (size_t i = std::max(from, 0); i < stub.size(); ++i) {
    if (stub[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

// A missing line fails the running test but does not stop it: the caller goes on with empty text.
std::string Outcome::stubLine(const std::string& prefix, int from) const {
  const int at = stubIndex(prefix, from);
  if (at < 0) {
    ADD_FAILURE() << "the stand-in wrote no line starting with \"" << prefix << "\" from line " << from;
    return "";
  }
  return stub[at];
}

int Outcome::stubCount(const std::string& prefix) const {
  int n = 0;
  for (const auto& line : stub) n += line.rfind(prefix, 0) == 0;
  return n;
}

bool Outcome::stubHas(const std::string& prefix) const { return stubIndex(prefix) >= 0; }

// "Timing processfailed-ms=1200" gives 1200 for the name "processfailed"; -1 means there is no
// such line.
long Outcome::timingMs(const std::string& name, int from) const {
  const int i = stubIndex("Timing " + name + "-ms=", from);
  return i < 0 ? -1 : std::atol(stub[i].c_str() + stub[i].find('=') + 1);
}

// The range leaves out "to" itself, and a negative "to" means the end of the log. Lines come in
// log order, whatever the order of the prefixes.
std::vector<std::string> Outcome::stubLines(const std::vector<std::string>& prefixes, int from, int to) const {
  std::vector<std::string> out;
  const size_t end = to < 0 ? stub.size() : std::min(stub.size(), static_cast<size_t>(to));
  for (size_t i = std::max(from, 0); i < end; ++i) {
    for (const auto& p : prefixes) {
      if (stub[i].rfind(p, 0) == 0) {
        out.push_back(stub[i]);
        // Without this, a line that matches two prefixes would be listed twice.
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> Outcome::faults() const {
  return stubLines({std::begin(standin::kFaultMarks), std::end(standin::kFaultMarks)});
}

// The folder of an earlier case with this name is deleted, so tests that may run at the same time
// need different names. The name "bin" is taken: launch.exe lies there.
Case::Case(const std::string& name) : name_(name) {
  const fs::path dir = driveC() / "t" / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "app");
  fs::copy_file(dist() / "Zolva.exe", dir / "app" / "Zolva.exe");
}

// Takes either kind of slash, so one relative path can serve both here and in win, which passes
// its argument on unchanged.
std::string Case::host(const std::string& relative) const {
  std::string r = relative;
  for (char& c : r) {
    if (c == '\\') c = '/';
  }
  return (driveC() / "t" / name_ / r).string();
}

std::string Case::win(const std::string& relative) const {
  // Without an argument this is the case's folder itself, with no backslash at the end.
  return "C:\\t\\" + name_ + (relative.empty() ? "" : "\\" + relative);
}

void Case::installRuntime(const std::string& folder) {
  fs::create_directories(host(folder));
  fs::copy_file(winBuild() / "standins" / "WebView2Loader.dll", fs::path(host(folder)) / "WebView2Loader.dll",
                fs::copy_options::overwrite_existing);
}

void Case::useEmbeddedBuild() { installBuild("embedded"); }

void Case::installBuild(const std::string& build, const std::string& folder) {
  fs::create_directories(host(folder));
  fs::copy_file(winBuild() / build / "Zolva.exe", fs::path(host(folder)) / "Zolva.exe",
                fs::copy_options::overwrite_existing);
}

void Case::installMicrosoftLoader(const std::string& folder) {
  fs::create_directories(host(folder));
  fs::copy_file(microsoftLoader(), fs::path(host(folder)) / "WebView2Loader.dll", fs::copy_options::overwrite_existing);
}

void Case::installStandInBrowser(const std::string& folder) {
  const fs::path dir = fs::path(host(folder)) / "EBWebView" / "x64";
  fs::create_directories(dir);
  fs::copy_file(winBuild() / "standins" / "WebView2Loader.dll", dir / "EmbeddedBrowserWebView.dll",
                fs::copy_options::overwrite_existing);
}

void Case::installPowershell(const std::string& folder) {
  fs::create_directories(host(folder));
  fs::copy_file(winBuild() / "standins" / "powershell.exe", fs::path(host(folder)) / "powershell.exe",
                fs::copy_options::overwrite_existing);
}

// Copies the program now in the app folder, so a build meant to be copied has to be installed
// there first.
void Case::copyProgram(const std::string& folder) {
  fs::create_directories(host(folder));
  fs::copy_file(host("app/Zolva.exe"), fs::path(host(folder)) / "Zolva.exe", fs::copy_options::overwrite_existing);
}

Outcome Case::run(const Run& r, const std::string& program) const {
  // An old log would pass for output of this run. Other files stay, so a second run can meet what
  // the first one left.
  for (const char* f : {"result.txt", "stderr.txt", "console.txt", "stub.log", "ps.log", "dialog.log", "browser.log"}) {
    fs::remove(host(f));
  }
  std::string commandLine = r.commandLine;
  // A path in the case's folder, or a Windows path of its own (cmd.exe).
  const std::string exe = program.find(':') != std::string::npos ? program : win(program);
  // Replaces every {exe}, one on each pass. The loop ends because the path put in does not contain
  // that mark itself.
  for (size_t at; (at = commandLine.find("{exe}")) != std::string::npos;) commandLine.replace(at, 5, exe);
  writeFile(host("script.txt"), r.pageScript);

  std::ostringstream job;
  job << "program=" << exe << "\n"
      << "commandline=" << commandLine << "\n"
      << "cwd=" << (r.cwd.empty() ? win() : r.cwd) << "\n"
      << "stderr="
      << (r.noStdHandles ? "none"
          : r.console    ? "console"
                         : win("stderr.txt"))
      << "\n"
      << "consolelog=" << win("console.txt") << "\n"
      << "result=" << win("result.txt") << "\n"
      << "dialoglog=" << win("dialog.log") << "\n";
  if (!r.dialog.empty()) job << "dialog=" << r.dialog << "\n";
  // 0 is a real show state (hidden), so only a negative value means that none was asked for.
  if (r.show >= 0) job << "show=" << r.show << "\n";
  job << "timeout=" << r.timeoutSeconds << "\n";
  if (r.sentinel) job << "sentinel=" << win("sentinel.txt") << "\n";
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"LOCALAPPDATA", win("local")},      {"USERPROFILE", win("home")},
      {"APPDATA", win("roaming")},         {"PATH", win("nopowershell") + ";C:\\windows\\system32;C:\\windows"},
      {"ZOLVA_STUB_LOG", win("stub.log")}, {"ZOLVA_STUB_SCRIPT", win("script.txt")},
      {"ZOLVA_STUB_FAIL", r.fail},         {"ZOLVA_STUB_RUNTIME", r.runtime},
      {"ZOLVA_PS_LOG", win("ps.log")},     {"ZOLVA_BROWSER_LOG", win("browser.log")},
  };
  for (const auto& [k, v] : defaults) job << "env=" << k << "=" << v << "\n";
  for (const auto& [k, v] : r.env) job << "env=" << k << "=" << v << "\n";
  for (const auto& k : r.unset) job << "unset=" << k << "\n";
  writeFile(host("job.txt"), job.str());

  {
    // The object needs a name: an unnamed one would be destroyed at the semicolon, before the
    // program starts. The block's end removes the setting, also when runWine throws.
    const ScreenDpi dpi(r.dpi, r.smallScreen);
    // The launcher's own exit status is not used; the program's comes from result.txt.
    runWine({"C:\\t\\bin\\launch.exe", win("job.txt")}, r.smallScreen);
  }

  Outcome o;
  const std::string result = readFile(host("result.txt"));
  // Without an "exit " line at the start, exitCode keeps the value that Outcome gives it.
  if (result.rfind("exit ", 0) == 0) o.exitCode = std::atoi(result.c_str() + 5);
  // The label is 12 characters long, and microseconds are cut to whole milliseconds: "lifetime-us
  // 1534900" gives 1534.
  if (const size_t at = result.find("lifetime-us "); at != std::string::npos) {
    o.lifetimeMs = std::atol(result.c_str() + at + 12) / 1000;
  }
  o.stderrText = readFile(host("stderr.txt"));
  o.console = readFile(host("console.txt"));
  o.stub = lines(readFile(host("stub.log")));
  o.powershell = readFile(host("ps.log"));
  o.dialog = readFile(host("dialog.log"));
  o.browser = readFile(host("browser.log"));
  // Every run fails on a fault the stand-in saw, unless it expects that mark.
  for (const std::string& fault : o.faults()) {
    const bool expected = std::any_of(r.expectedFaults.begin(), r.expectedFaults.end(),
                                      [&](const std::string& mark) { return fault.rfind(mark, 0) == 0; });
    // This fails the test without leaving the function, so the caller still gets the Outcome for
    // its own checks.
    if (!expected) ADD_FAILURE() << "the stand-in saw a fault of the program: " << fault;
  }
  return o;
}

}  // namespace rig

namespace rig {

// Cuts the 20-character time stamp off each line. A line without one is kept and marked, so that a
// comparison with the expected messages fails and shows it.
std::vector<std::string> diagnostics(const std::string& stderrText) {
  std::vector<std::string> out;
  for (const std::string& line : lines(stderrText)) {
    // Each d stands for a digit, and the rest must match exactly. Only the shape is checked, not
    // whether the date exists.
    const char* pattern = "dddd/dd/dd dd:dd:dd ";
    // More than 20 characters are required, so a stamp with no message after it is marked too.
    bool ok = line.size() > 20;
    for (size_t i = 0; ok && i < 20; ++i) {
      ok = pattern[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == pattern[i];
    }
    out.push_back(ok ? line.substr(20) : "NO DATE PREFIX: " + line);
  }
  return out;
}

}  // namespace rig
