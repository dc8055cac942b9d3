/*
 * Builds a log line from a date, a time and a message by appending each field's padded digits and
 * separator in a fixed order.
 */
#include "diagnostics.hpp"

#include "hex.hpp"

namespace zolva {

namespace {

// Digits are collected lowest first and copied back in reverse. A negative value is written as 0,
// and one wider than `width` keeps its digits.
void appendDigits(std::string& out, int value, int width) {
  char digits[12];
  int n = 0;
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 12);
  for (int pad = n; pad < width; ++pad) out += '0';
  while (n) out += digits[--n];
}

}  // namespace

std::string diagnosticLine(const LocalTime& t, std::string_view message) {
  const struct {
    int value;
    int width;
    char after;
  } fields[] = {{t.year, 4, '/'}, {t.month, 2, '/'},  {t.day, 2, ' '},
                {t.hour, 2, ':'}, {t.minute, 2, ':'}, {t.second, 2, ' '}};
  std::string line;
  line.reserve(21 + message.size());
  for (const auto& f : fields) {
    appendDigits(line, f.value, f.width);
    line += f.after;
  }
  line += message;
  line += '\n';
  return line;
}

std::string hex08(uint32_t code) { return toHex(code, 8); }

}  // namespace zolva
