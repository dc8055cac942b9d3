// Test stand-in for the default browser: records the address it was asked to
// open (its command line) in the file ZOLVA_BROWSER_LOG.
#include <windows.h>

#include "text_file.hpp"

int wmain() {
  const wchar_t* line = GetCommandLineW();
  standin::appendFile(standin::env(L"ZOLVA_BROWSER_LOG"), zolva::fromWide(line, wcslen(line)) + "\n");
  return 0;
}
