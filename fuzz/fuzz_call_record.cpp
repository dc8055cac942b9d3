// The call-record reader: no crash, and only valid JSON is ever accepted,
// checked against a small independent validator.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/call_record.hpp"

namespace {

// A plain recursive JSON validator (RFC 8259), used as the oracle. Returns
// false on invalid input; `tooDeep` is set when it gives up on nesting.
struct Oracle {
  std::string_view s;
  size_t p = 0;
  bool tooDeep = false;

  void ws() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  }
  // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal and p
  // stays put.
  bool lit(std::string_view w) {
    if (s.substr(p, w.size()) != w) return false;
    p += w.size();
    return true;
  }
  bool digits() {
    const size_t start = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    return p > start;
  }
  bool number() {
    if (p < s.size() && s[p] == '-') ++p;
    // A leading 0 stands alone: for "01" the number ends after the 0, and document() then refuses
    // the leftover 1.
    if (p < s.size() && s[p] == '0') {
      ++p;
    } else if (!digits()) {
      return false;
    }
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (!digits()) return false;
    }
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      ++p;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
      if (!digits()) return false;
    }
    return true;
  }
  bool string() {
    if (p >= s.size() || s[p] != '"') return false;
    for (++p; p < s.size(); ++p) {
      const auto c = static_cast<unsigned char>(s[p]);
      if (c == '"') {
        ++p;
        return true;
      }
      // Control bytes are refused, while bytes from 0x80 up pass without a UTF-8 check, as they do
      // in the reader under test.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++p >= s.size()) return false;
        const char e = s[p];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (++p >= s.size() || !isxdigit(static_cast<unsigned char>(s[p]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool value(int depth) {
    // This validator recurses, so it stops long before the reader's own limit of 10000 levels;
    // tooDeep marks the result as undecided instead of invalid.
    if (depth > 500) {
      tooDeep = true;
      return false;
    }
    ws();
    if (p >= s.size()) return false;
    const char c = s[p];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++p;
      ws();
      // An empty container is accepted only directly after its opening bracket. In "[1,]" the ']'
      // reaches number() through value() and fails.
      if (p < s.size() && s[p] == close) {
        ++p;
        return true;
      }
      for (;;) {
        if (c == '{') {
          ws();
          if (!string()) return false;
          ws();
          if (p >= s.size() || s[p++] != ':') return false;
        }
        if (!value(depth + 1)) return false;
        ws();
        if (p >= s.size()) return false;
        if (s[p] == close) {
          ++p;
          return true;
        }
        if (s[p++] != ',') return false;
      }
    }
    if (c == '"') return string();
    if (c == 't') return lit("true");
    if (c == 'f') return lit("false");
    if (c == 'n') return lit("null");
    // Whatever starts no other kind of value ends up here, and number() turns it down unless it is
    // one.
    return number();
  }
  bool document() {
    if (!value(0)) return false;
    ws();
    return p == s.size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = zolva::readCallRecord(text);
  if (!result.ok && result.error.empty()) std::abort();
  if (result.ok) {
    Oracle oracle{text};
    if (!oracle.document() && !oracle.tooDeep) std::abort();
    (void)zolva::answerScript(result.record.id);
    // Each element's text is a view into the message itself.
    for (const std::string_view element : result.record.params) {
      if (element.data() < text.data() || element.data() + element.size() > text.data() + text.size()) std::abort();
    }
  }
  return 0;
}
