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

// "window._rpc[D].resolve(null); window._rpc[D] = undefined"
std::string answerScript(int64_t id);

}  // namespace zolva
