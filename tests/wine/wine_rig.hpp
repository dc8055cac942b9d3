#pragma once
// Runs the real Zolva.exe under Wine for end-to-end tests. Each test case gets
// a fresh folder C:\t\<case> in the rig's prefix, with the program in app\;
// the launcher stand-in starts it with an exact command line and environment
// and everything comes back through files.
#include <string>
#include <utility>
#include <vector>

namespace rig {

struct Run {
  std::string commandLine;  // exact text; "{exe}" is replaced by the program's Windows path
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  std::vector<std::string> unset;
  std::string cwd;            // Windows path; the case folder by default
  bool noStdHandles = false;  // a windowed start with no standard error
  bool console = false;       // standard error is a console (read back afterwards)
  std::string dialog;         // how to answer the message boxes in turn: ok, cancel, close, yes, no (comma separated)
  std::string pageScript;     // page events for the stand-in runtime
  std::string fail;           // steps the stand-in runtime fails
  std::string runtime;        // how the stand-in runtime behaves otherwise (ZOLVA_STUB_RUNTIME)
  bool sentinel = false;      // hold an inheritable handle for leak checks
  bool smallScreen = false;   // on the rig's second display, 1366 x 768
  int show = -1;              // STARTUPINFO's show state (SW_...), as a shortcut's "Run" setting gives it
  int dpi = 0;                // the screen's DPI (LogPixels) for this run; 0 keeps 96
  int timeoutSeconds = 30;
  // Fault marks of the stand-in (standins/fault_marks.hpp) this run expects;
  // any other fault line fails the test.
  std::vector<std::string> expectedFaults;
};

struct Outcome {
  int exitCode = -1;  // -1: did not finish
  std::string stderrText;
  std::string console;            // the console's lines when Run::console
  std::vector<std::string> stub;  // the stand-in runtime's log lines
  std::string powershell;         // records of stand-in PowerShell runs
  std::string dialog;             // the message box as the launcher saw it
  std::string browser;            // addresses the stand-in browser was asked to open
  long lifetimeMs = -1;           // from process creation to its end
  int powershellRuns() const;
  bool stubHas(const std::string& prefix) const;
  // Index of the first stub line at or after `from` starting with prefix, or -1.
  int stubIndex(const std::string& prefix, int from = 0) const;
  // That line itself; a missing one fails the test (and gives "").
  std::string stubLine(const std::string& prefix, int from = 0) const;
  // How many stub lines start with prefix.
  int stubCount(const std::string& prefix) const;
  // Milliseconds since the process's start of the stand-in's first
  // "Timing NAME-ms=N" line at or after `from`, or -1.
  long timingMs(const std::string& name, int from = 0) const;
  // Empty when lines starting with these prefixes come in this order, each
  // after the one before, from `from` on; else which is missing or early.
  std::string orderFault(const std::vector<std::string>& prefixes, int from = 0) const;
  // The stub lines in [from, to) (to the end when `to` is -1) that start with
  // one of the prefixes, in order.
  std::vector<std::string> stubLines(const std::vector<std::string>& prefixes, int from = 0, int to = -1) const;
  // The stand-in's lines that show a fault of the program (standins/fault_marks.hpp).
  std::vector<std::string> faults() const;
  // The references the program held when it ended ("HELD Name#N count").
  std::vector<std::string> held() const { return stubLines({"HELD "}); }
};

class Case {
 public:
  explicit Case(const std::string& name);
  std::string host(const std::string& relative = "") const;  // Linux path
  std::string win(const std::string& relative = "") const;   // C:\t\<name>\...
  void installRuntime(const std::string& folder = "app");    // stand-in WebView2Loader.dll
  void useEmbeddedBuild();                                   // Zolva.exe with the stand-in built in
  // Another build of Zolva.exe (a folder of the Windows build) into `folder`.
  void installBuild(const std::string& build, const std::string& folder = "app");
  void installMicrosoftLoader(const std::string& folder);  // Microsoft's WebView2Loader.dll
  // The stand-in as the runtime DLL that Microsoft's loader finds through
  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=<folder>.
  void installStandInBrowser(const std::string& folder);
  void installPowershell(const std::string& folder);
  void copyProgram(const std::string& folder);  // another copy of Zolva.exe
  // `program`: in the case's folder, or a whole Windows path.
  Outcome run(const Run& run, const std::string& program = "app\\Zolva.exe") const;

 private:
  std::string name_;
};

std::string readFile(const std::string& path);
// UTF-8 text as the stand-ins log UTF-16: printable ASCII as it is, anything
// else as \uXXXX.
std::string escapedUtf16(const std::string& utf8);
// Runs a Windows program under the rig's Wine and waits for it: its exit
// status's low 8 bits (wine's own status).
int runProgram(const std::vector<std::string>& args);
bool exists(const std::string& path);
// The file's content once it exists and has stopped growing; empty after the time limit.
std::string waitForFile(const std::string& path, int seconds);
std::string usageFor(const std::string& program);
// The stand-in's log line for the answer script of call `id`.
std::string answerLine(const std::string& id);
// Microsoft's loader DLL from the test material, or empty when it is absent.
std::string microsoftLoader();
// Where the Windows build puts its outputs (Linux path).
std::string windowsBuild(const std::string& relative);

}  // namespace rig

namespace rig {
// The messages of diagnostic lines, each checked for its "YYYY/MM/DD hh:mm:ss "
// prefix (a line without one comes back marked "NO DATE PREFIX: ").
std::vector<std::string> diagnostics(const std::string& stderrText);
}  // namespace rig
