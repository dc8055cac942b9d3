// Test stand-in for powershell.exe: records how it was started (command line,
// current folder, standard handles, startup flags, whether a handle of its
// parent's parent leaked in) to the file ZOLVA_PS_LOG and exits with the code
// in ZOLVA_PS_EXIT (default 0).
#include <windows.h>

#include <string>

#include "text_file.hpp"

namespace {

// Builds one text record in memory, a name=value line for each fact about the start, and hands it
// to the log in a single call near the end. describeHandle turns the three standard handles into
// text, while the sentinel handle gets its own check in wmain. The environment supplies the log's
// path, the handle to look for and the exit code.
std::string describeHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
  wchar_t path[MAX_PATH] = L"";
  const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH, 0);
  const DWORD type = GetFileType(h);
  return "type" + std::to_string(type) + (n ? " path=" + zolva::fromWide(path, n) : std::string(" path=?"));
}

}  // namespace

int wmain() {
  std::string record = "run\n";
  const wchar_t* line = GetCommandLineW();
  record += "commandline=" + zolva::fromWide(line, wcslen(line)) + "\n";
  wchar_t cwd[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
  record += "cwd=" + zolva::fromWide(cwd, n) + "\n";
  record += "stdin=" + describeHandle(GetStdHandle(STD_INPUT_HANDLE)) + "\n";
  record += "stdout=" + describeHandle(GetStdHandle(STD_OUTPUT_HANDLE)) + "\n";
  record += "stderr=" + describeHandle(GetStdHandle(STD_ERROR_HANDLE)) + "\n";
  STARTUPINFOW si;
  GetStartupInfoW(&si);
  // The show value means something only when startflags has STARTF_USESHOWWINDOW set, so the two
  // are logged side by side.
  record += "startflags=" + std::to_string(si.dwFlags) + " show=" + std::to_string(si.wShowWindow) + "\n";
  record += "console=" + std::string(GetConsoleWindow() ? "1" : "0") + "\n";
  const std::string sentinel = standin::env(L"ZOLVA_TEST_SENTINEL");
  if (!sentinel.empty()) {
    const auto h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(sentinel)));
    DWORD flags;
    wchar_t path[MAX_PATH] = L"";
    const bool valid = GetHandleInformation(h, &flags);
    const DWORD len = valid ? GetFinalPathNameByHandleW(h, path, MAX_PATH, 0) : 0;
    const std::string target = zolva::fromWide(path, len);
    // A valid handle is not proof enough: handle numbers are reused, so the same number may belong
    // to something this process opened itself. The path must name the sentinel file too.
    const bool leaked = valid && target.find("sentinel") != std::string::npos;
    record += std::string("sentinel=") + (leaked ? "leaked" : "absent") + "\n";
  }
  standin::appendFile(standin::env(L"ZOLVA_PS_LOG"), record);
  const std::string code = standin::env(L"ZOLVA_PS_EXIT");
  return code.empty() ? 0 : atoi(code.c_str());
}
