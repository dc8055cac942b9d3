#include "diagnostics.hpp"

#include <cstdio>

namespace zolva {

std::string diagnosticLine(const LocalTime& t, std::string_view message) {
  char prefix[48];
  const int n = std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                              t.minute, t.second);
  std::string line(prefix, n > 0 ? static_cast<size_t>(n) : 0);
  line += message;
  line += '\n';
  return line;
}

std::string hex08(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(code));
  return text;
}

}  // namespace zolva
