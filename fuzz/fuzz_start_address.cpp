// The start-address rule: no crash, and an accepted value's written-out form
// is accepted again and writes out to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/start_address.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = zolva::normalizeStartAddress(text);
  if (!first) return 0;
  if (first->rfind("https://", 0) != 0) std::abort();
  const auto second = zolva::normalizeStartAddress(*first);
  if (!second || *second != *first) std::abort();
  (void)zolva::originKey(*first);
  return 0;
}
