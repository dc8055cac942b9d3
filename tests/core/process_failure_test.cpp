/*
 * Pins the exact text processFailureMessage builds from an optional kind and optional details, so
 * a change in wording, order or number format fails here.
 */
#include "core/process_failure.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(ProcessFailure, TheLineSaysWhatTheRuntimeSays) {
  const struct {
    std::optional<int> kind;
    // Without details the line ends after the kind. With them, reason and exit code follow, and
    // the process and module parts are each left out independently.
    std::optional<ProcessFailureDetails> details;
    // The exit code is eight lower-case hex digits, padded with zeros: 259 is 0x103 and reads
    // 00000103.
    const char* expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "Web view process failed: kind unknown"},
      {1, std::nullopt, "Web view process failed: kind 1"},
      {0, ProcessFailureDetails{0, 0, "", ""}, "Web view process failed: kind 0, reason 0, exit code 00000000"},
      {2, ProcessFailureDetails{1, 259, "", ""}, "Web view process failed: kind 2, reason 1, exit code 00000103"},
      {4, ProcessFailureDetails{3, 0x80000003, "Audio Service", ""},
       "Web view process failed: kind 4, reason 3, exit code 80000003, process Audio Service"},
      {1, ProcessFailureDetails{3, 0xC0000428, "", "C:\\Program Files\\Guard 安全\\hook64.dll"},
       "Web view process failed: kind 1, reason 3, exit code c0000428, module C:\\Program Files\\Guard "
       "安全\\hook64.dll"},
      {9, ProcessFailureDetails{6, 0xFFFFFFFF, "Überwachung", "C:\\x.dll"},
       "Web view process failed: kind 9, reason 6, exit code ffffffff, process Überwachung, module C:\\x.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(processFailureMessage(c.kind, c.details), c.expected);
  }
}

}  // namespace
}  // namespace zolva
