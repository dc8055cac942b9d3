#pragma once
// Standard error output and diagnostic lines.
#include <string_view>

namespace zolva {

// Writes the bytes exactly (no line-end translation). A console gets the same
// text as UTF-16 so that it shows as Unicode; no standard error at all is fine.
void writeStandardError(std::string_view bytes);

// A diagnostic line with the local date and time.
void diagnostic(std::string_view message);

}  // namespace zolva
