// Zolva's entry: reads the command line, prepares the data folder and the
// shortcuts, and runs the application window until the user closes it.
#include <windows.h>
// needs windows.h first
#include <objbase.h>

#include "../core/command_line.hpp"
#include "../core/diagnostics.hpp"
#include "../core/options.hpp"
#include "../core/startup.hpp"
#include "app_window.hpp"
#include "endings.hpp"
#include "environment.hpp"
#include "shortcut_installer.hpp"
#include "standard_error.hpp"
#include "wide.hpp"

namespace {

// COM must be a single-threaded apartment on this, the initial, thread before
// anything creates the web view; it is never uninitialised.
const bool comReady = [] {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) {
    zolva::diagnostic("Warning: CoInitializeEx call failed: E=" + zolva::hex08(static_cast<uint32_t>(result)));
  }
  return SUCCEEDED(result);
}();

std::vector<std::string> commandLineWords() {
  const wchar_t* raw = GetCommandLineW();
  std::vector<std::string> words = zolva::splitCommandLine(zolva::fromWide(raw ? raw : L""));
  // An empty command line still names the program, by its full path.
  if (words.empty()) words.push_back(zolva::executablePath().value_or(std::string()));
  return words;
}

int run() {
  using namespace zolva;
  const OptionsResult read = readOptions(commandLineWords());
  if (read.outcome != OptionsOutcome::Run) {
    writeStandardError(read.output);
    endProcess(read.exitStatus());
  }
  const StartupValues startup = chooseStartup(read.options);
  const std::string dataFolder = dataFolderFor(environmentVariable("LOCALAPPDATA"));
  createFolderTree(dataFolder);
  if (startup.runShortcuts) ensureShortcuts(dataFolder);

  AppWindowOptions options;
  options.title = startup.title;
  options.userDataFolder = userDataFolderFor(dataFolder);
  AppWindow* window = createAppWindow(options);
  // Made at its outer size (1280 x 820), then given that client size: the
  // frame's own size differs with the DPI and the Windows version.
  setClientSize(window, 1280, 820);
  navigate(window, startup.startAddress);
  runMessageLoop(window);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run(); }
