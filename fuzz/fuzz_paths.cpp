// Path cleaning: no crash, idempotent, no forward slashes left, and joining
// two cleaned parts gives a clean path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string clean = zolva::cleanPath(text);
  if (zolva::cleanPath(clean) != clean) std::abort();
  if (clean.find('/') != std::string::npos) std::abort();
  const size_t half = size / 2;
  const std::string joined = zolva::joinPath({text.substr(0, half), text.substr(half)});
  if (!joined.empty() && zolva::cleanPath(joined) != joined) std::abort();
  (void)zolva::parentFolder(clean);
  return 0;
}
