#pragma once
// Diagnostic lines: "YYYY/MM/DD hh:mm:ss message\n" in local time.
#include <cstdint>
#include <string>
#include <string_view>

namespace zolva {

struct LocalTime {
  int year, month, day, hour, minute, second;
};

std::string diagnosticLine(const LocalTime& when, std::string_view message);

// A result code in lower-case hex, zero-padded to eight digits ("%08x").
std::string hex08(uint32_t code);

}  // namespace zolva
