// Command-line encoding: splitting the encoded argument vector gives back
// exactly the items, whatever they hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Items are separated by NUL bytes in the input; a command line has none.
  std::vector<std::string> items(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      items.emplace_back();
    } else {
      items.back() += static_cast<char>(data[i]);
    }
  }
  if (zolva::splitCommandLine(zolva::encodeCommandLine(items)) != items) std::abort();
  return 0;
}
