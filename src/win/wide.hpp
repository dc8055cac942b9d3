#pragma once
// UTF-8 text to and from the UTF-16 that Windows calls take.
#include <string>
#include <string_view>

#include "../core/utf.hpp"

namespace zolva {

inline std::wstring toWide(std::string_view text) { return utf8ToUtf16<wchar_t>(text); }

inline std::string fromWide(const wchar_t* text, size_t length) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

inline std::string fromWide(std::wstring_view text) { return fromWide(text.data(), text.size()); }

}  // namespace zolva
