#include "standard_error.hpp"

#include <windows.h>

#include "../core/diagnostics.hpp"
#include "wide.hpp"

namespace zolva {

void writeStandardError(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || bytes.empty()) return;
  DWORD mode;
  DWORD written;
  // This succeeds only for a console, so files and pipes go on to the loop below.
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = toWide(bytes);
    (void)WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // A write may be partial: after 3 of 10 bytes, the next pass sends the other 7.
  while (!bytes.empty()) {
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void diagnostic(std::string_view message) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  writeStandardError(diagnosticLine({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}, message));
}

}  // namespace zolva
