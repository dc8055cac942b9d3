#pragma once
// UTF-8 <-> UTF-16 conversion. Text is UTF-8 inside the program; UTF-16 only at
// the Windows boundary.
#include <string>
#include <string_view>

namespace zolva {

// Unpaired surrogates become U+FFFD, so any UTF-16 input yields valid UTF-8.
std::string utf16ToUtf8(std::u16string_view text);

inline bool containsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD and
// advance by one.
char32_t decodeUtf8(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, char32_t cp);

// Invalid UTF-8 sequences become U+FFFD. Embedded NULs are kept; callers that
// need a C string check for them first (see containsNul). `Char` is any
// 16-bit character type (wchar_t at the Windows boundary).
template <typename Char = char16_t>
std::basic_string<Char> utf8ToUtf16(std::string_view text) {
  static_assert(sizeof(Char) == 2);
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = decodeUtf8(text, pos);
    if (cp >= 0x10000) {
      out += static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<Char>(cp);
    }
  }
  return out;
}

}  // namespace zolva
