#pragma once
// The Windows command-line convention: splitting a process's command line into
// words, and encoding an argument vector so that the same rules split it back.
#include <string>
#include <string_view>
#include <vector>

namespace zolva {

// Splits by the program convention: runs of spaces/tabs separate words outside
// quotes; n backslashes before a quote give n/2 of them and, for even n, a
// quote toggle ("" inside quotes is a literal quote that also ends quoting);
// other backslashes are literal. The first word follows the same rules.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Encodes one item so that splitCommandLine reads it back unchanged.
std::string encodeArgument(std::string_view item);

// Encodes every item and joins them with single spaces.
std::string encodeCommandLine(const std::vector<std::string>& items);

}  // namespace zolva
