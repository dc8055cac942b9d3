#pragma once
// How the stand-ins write UTF-16 text into their logs, and so how the tests
// spell what they expect to find there: printable ASCII as it is, everything
// else (a backslash, lone surrogates included) as \uXXXX.
#include <cstdio>
#include <string>
#include <string_view>

namespace standin {

// `Char` is any 16-bit character type: wchar_t in the stand-ins, char16_t in the tests.
template <typename Char>
std::string escapeUtf16(std::basic_string_view<Char> text) {
  static_assert(sizeof(Char) == 2);
  std::string out;
  for (const Char ch : text) {
    const auto c = static_cast<unsigned>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace standin
