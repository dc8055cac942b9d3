#pragma once
// Small helpers the test stand-ins share: UTF-8 files and environment values.
#include <windows.h>

#include <string>

#include "escaped_utf16.hpp"
#include "win/wide.hpp"

namespace standin {

inline std::string env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n && n < 4096 ? zolva::fromWide(buffer, n) : std::string();
}

// Appends to the file, opening and closing it each time so that nothing is
// lost when the process ends abruptly.
inline void appendFile(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  const HANDLE f = CreateFileW(zolva::toWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

inline std::string readFile(const std::string& path) {
  const HANDLE f = CreateFileW(zolva::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char chunk[4096];
  DWORD got;
  while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got) out.append(chunk, got);
  CloseHandle(f);
  return out;
}

// A string the program passed, or "(null)".
inline std::string escapeUtf16(const wchar_t* text) { return text ? escapeUtf16(std::wstring_view(text)) : "(null)"; }

// The inverse of escapeUtf16 ("\\uXXXX" and "\\\\").
inline std::wstring unescapeUtf16(const std::string& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "\\u") == 0 && i + 6 <= text.size()) {
      out += static_cast<wchar_t>(strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 6;
    } else if (text.compare(i, 2, "\\\\") == 0) {
      out += L'\\';
      i += 2;
    } else {
      size_t len = 1;
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
      out += zolva::toWide(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace standin
