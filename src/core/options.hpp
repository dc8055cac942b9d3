#pragma once
// Reading the program's options from its command-line words, with the exact
// messages and usage text that users and scripts see on standard error.
#include <string>
#include <string_view>
#include <vector>

namespace zolva {

struct Options {
  bool admin = false;
  bool noShortcut = false;
  std::string url;
};

enum class OptionsOutcome { Run, Help, Error };

struct OptionsResult {
  OptionsOutcome outcome = OptionsOutcome::Run;
  Options options;
  // For Help and Error: the exact bytes for standard error (the message line,
  // if any, then the usage text).
  std::string output;
  int exitStatus() const { return outcome == OptionsOutcome::Error ? 2 : 0; }
};

// `words[0]` names the program (used in the usage text); options are read from
// the second word on. Reading stops at the first word that is not an option,
// at "--", at help or at the first error.
OptionsResult readOptions(const std::vector<std::string>& words);

std::string usageText(std::string_view program);

// The value in double quotes, with a backslash before '"' and '\', C-style
// escapes for characters that can't be printed, printable non-ASCII as is.
std::string quoteValue(std::string_view value);

}  // namespace zolva
