// Splitting any command line and reading its options: no crash, and the
// outcome is always one of the three with its exit status.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/command_line.hpp"
#include "core/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto words = zolva::splitCommandLine(text);
  const auto result = zolva::readOptions(words);
  switch (result.outcome) {
    case zolva::OptionsOutcome::Run:
      if (!result.output.empty()) std::abort();
      break;
    case zolva::OptionsOutcome::Help:
      if (result.exitStatus() != 0 || result.output.find("Usage of ") != 0) std::abort();
      break;
    case zolva::OptionsOutcome::Error:
      if (result.exitStatus() != 2 || result.output.find("\nUsage of ") == std::string::npos) std::abort();
      break;
  }
  return 0;
}
