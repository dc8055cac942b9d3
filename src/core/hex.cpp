/*
 * Collects hex digits from the lowest up, so zero still gives one digit before the padding is
 * added.
 */
#include "hex.hpp"

namespace zolva {

std::string toHex(uint64_t value, int width) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), '0');
  return out;
}

}  // namespace zolva
