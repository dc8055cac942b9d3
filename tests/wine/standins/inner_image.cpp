// A DLL without thread-local data or C runtime that another DLL's DllMain has
// loaded: it logs its entry point's calls ("inner REASON") to the file that
// ZOLVA_TEST_ENTRY_LOG names, and refuses to attach when
// ZOLVA_TEST_INNER_REFUSES is set. Built with no start files, so that it
// leaves the mapper's thread-local reserve to the DLL that loads it.
#include <windows.h>

namespace {

void logReason(DWORD reason) {
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"ZOLVA_TEST_ENTRY_LOG", path, MAX_PATH)) return;
  char line[] = "inner ?\n";
  line[6] = static_cast<char>('0' + reason);
  const HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written;
  WriteFile(f, line, sizeof line - 1, &written, nullptr);
  CloseHandle(f);
}

}  // namespace

extern "C" BOOL WINAPI innerEntry(HINSTANCE, DWORD reason, LPVOID) {
  logReason(reason);
  return reason != DLL_PROCESS_ATTACH || !GetEnvironmentVariableW(L"ZOLVA_TEST_INNER_REFUSES", nullptr, 0);
}

extern "C" __declspec(dllexport) int innerAnswer() { return 7; }
