#pragma once
// The call-record reader as it was before its fast paths: the yardstick for
// the current one (previous_call_record.cpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolva::previous {

struct CallRecord {
  int64_t id = 0;
  std::string method;
  std::vector<std::string> params;
};

struct CallRecordResult {
  bool ok = false;
  CallRecord record;
  std::string error;
};

CallRecordResult readCallRecord(std::string_view text);
std::string answerScript(int64_t id);

}  // namespace zolva::previous
