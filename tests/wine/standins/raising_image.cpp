// A DLL without thread-local data or C runtime whose DllMain raises an
// exception the first time a thread ends, as a buggy image's detach code
// might. Built with no start files, so that it has no TLS directory and
// leaves the mapper's thread-local reserve to another image.
#include <windows.h>

namespace {
LONG raised = 0;
}

extern "C" BOOL WINAPI raisingEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_DETACH && InterlockedExchange(&raised, 1) == 0) {
    RaiseException(0xE0005A02, 0, 0, nullptr);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) LONG hasRaised() { return raised; }
