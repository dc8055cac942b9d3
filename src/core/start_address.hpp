#pragma once
// The start-address rule: which `-url` values may replace the default start
// address, and the form in which an accepted value is navigated.
#include <optional>
#include <string>
#include <string_view>

namespace zolva {

// Parses `value` as an absolute RFC 3986 address. Accepted only with the
// scheme "https" (any letter case) and a non-empty authority host; the result
// is the value written out again (lower-case scheme, upper-case escapes,
// re-encoded parts where the typed form is not valid). nullopt otherwise.
std::optional<std::string> normalizeStartAddress(std::string_view value);

// The origin key of an https address ("host" or "host:port", lower case,
// without user information; the default port 443 is left out); empty when
// the text is not an accepted https address. Two pages share an origin
// exactly when their keys are equal.
std::string originKey(std::string_view address);

}  // namespace zolva
