// Test launcher: starts a program with an exact command-line text, an edited
// environment and chosen standard handles, answers the message box it shows,
// and writes the outcome to files (Wine's own processes may keep pipes open,
// so nothing is passed back through standard streams).
//
//   launch.exe JOBFILE
//
// JOBFILE holds key=value lines: program, commandline, cwd, env (NAME=VALUE),
// unset (NAME), stderr (a file, or "none" for no standard handles at all),
// result, dialog (the answers to the message boxes it shows, in turn, comma
// separated: ok, cancel, close, yes or no, each optionally followed by
// ":MS", the time the box stays open before the answer), dialoglog, sentinel (a file to
// hold open as an inheritable handle, its value passed as
// ZOLVA_TEST_SENTINEL), show (STARTUPINFO's show state, as a shortcut's "Run"
// setting gives it), timeout (seconds).
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text_file.hpp"

namespace {

struct Job {
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, std::string>> env;  // value "\x01" means unset
  std::string get(const std::string& k) const {
    const auto it = values.find(k);
    return it == values.end() ? "" : it->second;
  }
};

Job readJob(const std::string& path) {
  Job job;
  std::stringstream lines(standin::readFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "env") {
      const size_t e2 = value.find('=');
      job.env.emplace_back(value.substr(0, e2), value.substr(e2 + 1));
    } else if (key == "unset") {
      job.env.emplace_back(value, "\x01");
    } else {
      job.values[key] = value;
    }
  }
  return job;
}

std::wstring environmentBlock(const Job& job, const std::string& sentinel) {
  std::vector<std::pair<std::string, std::string>> vars;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    const std::string entry = zolva::fromWide(p, wcslen(p));
    const size_t eq = entry.find('=', 1);
    vars.emplace_back(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
  }
  FreeEnvironmentStringsW(block);
  auto set = [&](const std::string& name, const std::string& value) {
    for (auto it = vars.begin(); it != vars.end();) {
      if (CompareStringOrdinal(zolva::toWide(it->first).c_str(), -1, zolva::toWide(name).c_str(), -1, TRUE) ==
          CSTR_EQUAL) {
        it = vars.erase(it);
      } else {
        ++it;
      }
    }
    if (value != "\x01") vars.emplace_back(name, value);
  };
  for (const auto& [name, value] : job.env) set(name, value);
  if (!sentinel.empty()) set("ZOLVA_TEST_SENTINEL", sentinel);
  std::wstring out;
  for (const auto& [name, value] : vars) {
    out += zolva::toWide(name + "=" + value);
    out += L'\0';
  }
  out += L'\0';
  return out;
}

struct DialogSearch {
  DWORD pid;
  HWND dialog = nullptr;
  std::string windows;
};

BOOL CALLBACK describeChild(HWND child, LPARAM lp) {
  auto* out = reinterpret_cast<std::string*>(lp);
  wchar_t cls[64];
  wchar_t text[1024];
  GetClassNameW(child, cls, 64);
  const int n = GetWindowTextW(child, text, 1024);
  const bool icon = wcscmp(cls, L"Static") == 0 && SendMessageW(child, STM_GETICON, 0, 0) != 0;
  const bool isDefault =
      wcscmp(cls, L"Button") == 0 && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  *out += "control class=" + zolva::fromWide(cls, wcslen(cls)) + " id=" + std::to_string(GetDlgCtrlID(child)) +
          " text=" + standin::escapeUtf16(std::wstring(text, n).c_str()) + (icon ? " icon=1" : "") +
          (isDefault ? " default=1" : "") + "\n";
  return TRUE;
}

BOOL CALLBACK findDialog(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<DialogSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[64];
  wchar_t title[256];
  GetClassNameW(hwnd, cls, 64);
  const int n = GetWindowTextW(hwnd, title, 256);
  title[n] = 0;
  search->windows += "window class=" + zolva::fromWide(cls, wcslen(cls)) + " title=" + zolva::fromWide(title, n) +
                     " owner=" + (GetWindow(hwnd, GW_OWNER) ? "1" : "0") + "\n";
  // The stand-in runtime's own box ("modal") is the page's business.
  if (wcscmp(cls, L"#32770") == 0 && wcscmp(title, L"modal") != 0) search->dialog = hwnd;
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const Job job = readJob(zolva::fromWide(argv[1], wcslen(argv[1])));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};

  HANDLE sentinel = nullptr;
  std::string sentinelValue;
  if (!job.get("sentinel").empty()) {
    sentinel = CreateFileW(zolva::toWide(job.get("sentinel")).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    sentinelValue = std::to_string(reinterpret_cast<uintptr_t>(sentinel));
  }

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  if (!job.get("show").empty()) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(atoi(job.get("show").c_str()));
  }
  HANDLE errorFile = nullptr;
  HANDLE console = nullptr;
  if (job.get("stderr") == "console") {
    // A console of our own, its screen buffer handed to the child as its
    // standard error and read back afterwards.
    FreeConsole();
    AllocConsole();
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdError = console;
  } else if (job.get("stderr") != "none") {
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    errorFile = CreateFileW(zolva::toWide(job.get("stderr")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = errorFile;
  }

  std::wstring commandLine = zolva::toWide(job.get("commandline"));
  std::wstring env = environmentBlock(job, sentinelValue);
  const std::wstring program = zolva::toWide(job.get("program"));
  const std::wstring cwd = zolva::toWide(job.get("cwd"));
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      env.data(), cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    standin::appendFile(job.get("result"), "start-failed " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  if (errorFile) CloseHandle(errorFile);

  std::vector<std::string> answers;
  {
    std::stringstream list(job.get("dialog"));
    std::string answer;
    while (std::getline(list, answer, ',')) answers.push_back(answer);
  }
  size_t answered = 0;
  HWND lastBox = nullptr;
  HWND pendingBox = nullptr;  // seen, to be answered once its time has come
  DWORD pendingSince = 0;
  const DWORD timeoutMs = (job.get("timeout").empty() ? 30 : atoi(job.get("timeout").c_str())) * 1000;
  const DWORD start = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
    if (GetTickCount() - start > timeoutMs) {
      TerminateProcess(pi.hProcess, 99);
      standin::appendFile(job.get("result"), "timeout\n");
      return 1;
    }
    // The next box once the one answered before has gone.
    if (answered < answers.size() && !(lastBox && IsWindow(lastBox))) {
      DialogSearch search{pi.dwProcessId};
      EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
      const std::string& answer = answers[answered];
      const size_t colon = answer.find(':');
      const DWORD delay = colon == std::string::npos ? 0 : atoi(answer.c_str() + colon + 1);
      if (search.dialog != pendingBox) {
        pendingBox = search.dialog;
        pendingSince = GetTickCount();
      }
      if (search.dialog && GetTickCount() - pendingSince >= delay) {
        std::string text = search.windows;
        // A box is shown a moment before it is activated, and other tests'
        // windows come and go on the same display: the foreground is read
        // once it has settled on the box, or after two seconds.
        for (int tries = 0; tries < 100 && GetForegroundWindow() != search.dialog; ++tries) Sleep(20);
        wchar_t foreground[64] = L"";
        GetClassNameW(GetForegroundWindow(), foreground, 64);
        text += "foreground class=" + zolva::fromWide(foreground, wcslen(foreground)) + "\n";
        EnumChildWindows(search.dialog, describeChild, reinterpret_cast<LPARAM>(&text));
        standin::appendFile(job.get("dialoglog"), text);
        const std::string dialog = answer.substr(0, colon);
        ++answered;
        if (dialog == "ok") PostMessageW(search.dialog, WM_COMMAND, IDOK, 0);
        if (dialog == "cancel") PostMessageW(search.dialog, WM_COMMAND, IDCANCEL, 0);
        if (dialog == "yes") PostMessageW(search.dialog, WM_COMMAND, IDYES, 0);
        if (dialog == "no") PostMessageW(search.dialog, WM_COMMAND, IDNO, 0);
        if (dialog == "close") PostMessageW(search.dialog, WM_CLOSE, 0, 0);
        lastBox = search.dialog;
      }
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  FILETIME created, exited, kernel, user;
  GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  standin::appendFile(job.get("result"), "exit " + std::to_string(code) + "\nlifetime-us " +
                                             std::to_string((ticks(exited) - ticks(created)) / 10) + "\n");
  if (console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console, &info);
    std::string text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
      std::wstring line(info.dwSize.X, L' ');
      DWORD got = 0;
      ReadConsoleOutputCharacterW(console, line.data(), info.dwSize.X, COORD{0, row}, &got);
      line.resize(got);
      while (!line.empty() && line.back() == L' ') line.pop_back();
      text += zolva::fromWide(line) + "\n";
    }
    standin::appendFile(job.get("consolelog"), text);
  }
  if (sentinel) CloseHandle(sentinel);
  return 0;
}
