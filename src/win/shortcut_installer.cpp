/*
 * Runs a generated PowerShell script that makes the program's shortcuts, then records the
 * executable's path in a marker file. ensureShortcuts gathers the path, the script and the
 * PowerShell program in turn and returns at the first it can't get. WindowsFileProbe answers
 * findProgram's questions about the disk, and runHidden starts what was found. The marker comes
 * last, so a run that failed is tried again at the next call.
 */
#include "shortcut_installer.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "../core/command_line.hpp"
#include "../core/paths.hpp"
#include "../core/program_lookup.hpp"
#include "../core/shortcut_script.hpp"
#include "../core/startup.hpp"
#include "environment.hpp"
#include "handles.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

class WindowsFileProbe final : public FileProbe {
 public:
  // A path whose attributes can't be read counts as no file, just as a folder does.
  bool isFile(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  // Two spellings or hard links of one file match, as the volume serial and both halves of the
  // file index are compared. A path that can't be opened matches nothing, not even itself.
  bool sameFile(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

 private:
  static bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 is enough to query the identity, even of a file that can't be read. Backup
    // semantics let a folder be opened too, and a link is identified as itself, not as its target.
    const UniqueHandle file(CreateFileW(toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file && GetFileInformationByHandle(file.get(), &info);
  }
};

UniqueHandle openNul(DWORD access) {
  // The handle must be inheritable, or the handle list in runHidden could not pass it on.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return UniqueHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Starts the program hidden, with its standard streams on NUL and no other
// handle of ours inherited, and waits for it. The exit code, or nothing when
// it could not be started.
std::optional<DWORD> runHidden(const std::string& program, const std::string& commandLine) {
  const UniqueHandle input = openNul(GENERIC_READ);
  const UniqueHandle output = openNul(GENERIC_WRITE);
  if (!input || !output) return std::nullopt;

  // The attribute list keeps a pointer to this array, so it has to live until CreateProcessW has
  // returned.
  HANDLE inherited[] = {input.get(), output.get()};
  // The first call is expected to fail: it only reports the size the list needs.
  SIZE_T size = 0;
  (void)InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return std::nullopt;
  // Declared after `storage`, so the list is deleted before its memory is freed, on every return.
  struct ListDeleter {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListDeleter() { DeleteProcThreadAttributeList(list); }
  } deleter{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr))
    return std::nullopt;

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  startup.lpAttributeList = attributes;

  // CreateProcessW may write into its command line, so it gets a buffer of its own.
  std::wstring mutableCommandLine = toWide(commandLine);
  PROCESS_INFORMATION process = {};
  // Inheritance must be TRUE for the handle list to take effect; the list then narrows it to the
  // two NUL handles.
  if (!CreateProcessW(toWide(program).c_str(), mutableCommandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    return std::nullopt;
  }
  const UniqueHandle processHandle(process.hProcess);
  const UniqueHandle threadHandle(process.hThread);
  (void)WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.hProcess, &code)) return std::nullopt;
  return code;
}

}  // namespace

void ensureShortcuts(const std::string& dataFolder) {
  const auto reported = executablePath();
  if (!reported) return;
  // Without an absolute path there is nothing sound to point shortcuts at.
  const auto absolute = absolutePath(*reported);
  if (!absolute) return;
  const std::string executable = cleanPath(*absolute);

  const std::string marker = markerFileFor(dataFolder);
  if (const auto content = readWholeFile(marker); content && markerRecords(*content, executable)) return;

  const auto table = shortcutTable(environmentVariable("USERPROFILE"), environmentVariable("APPDATA"));
  const std::string commandLine = encodeCommandLine(powershellArguments(shortcutScript(table, executable)));

  const LookupEnvironment lookup{environmentVariable("PATH"), environmentVariable("PATHEXT"),
                                 environmentVariableDefined("NoDefaultCurrentDirectoryInExePath")};
  WindowsFileProbe probe;
  const LookupResult program = findProgram("powershell.exe", lookup, probe);
  if (program.outcome != LookupOutcome::Found) return;

  // An empty result, when nothing could be started, doesn't equal 0 either, so it leaves no
  // marker.
  if (runHidden(program.path, commandLine) == DWORD{0}) {
    (void)writeWholeFile(marker, executable);  // a failed write means another run next start
  }
}

}  // namespace zolva
