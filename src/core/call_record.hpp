#pragma once
// Call records: the JSON text a page sends through window.external.invoke,
// and the script that answers one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolva {

struct CallRecord {
  int64_t id = 0;
  std::string method;
  // Each element's JSON text, as sent: views into the text that was read,
  // valid as long as that text is.
  std::vector<std::string_view> params;
};

struct CallRecordResult {
  bool ok = false;
  CallRecord record;
  std::string error;  // a short description of the first fault when !ok
};

// Reads one JSON value with only white space around it. Keys match without
// regard to letter case and the last occurrence wins; `id` must be an integer
// in the int64 range, `method` a string, `params` an array; null stands for a
// missing field, and the whole text may be null. Nesting is read without
// recursion, so deep input cannot exhaust the stack: at most kMaxCallDepth
// arrays and objects open at once.
inline constexpr size_t kMaxCallDepth = 10000;
CallRecordResult readCallRecord(std::string_view text);

// Which field of a call record a key names. Keys match case-insensitively,
// as Unicode case folding would: the only non-ASCII letter that folds onto
// one of them is U+017F (long s). Inline: the reader matches every key so,
// and so does the benchmark's reference reader.
enum class CallRecordField { None, Id, Method, Params };

inline CallRecordField callRecordField(std::string_view key) {
  char buffer[6];  // no field's name is longer than "params"
  size_t n = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (static_cast<unsigned char>(c) == 0xC5 && i + 1 < key.size() &&
               static_cast<unsigned char>(key[i + 1]) == 0xBF) {
      c = 's';
      ++i;
    }
    if (n == sizeof buffer) return CallRecordField::None;
    buffer[n++] = c;
  }
  const std::string_view folded(buffer, n);
  return folded == "id"       ? CallRecordField::Id
         : folded == "method" ? CallRecordField::Method
         : folded == "params" ? CallRecordField::Params
                              : CallRecordField::None;
}

// "window._rpc[D].resolve(null); window._rpc[D] = undefined"
std::string answerScript(int64_t id);

}  // namespace zolva
