#pragma once
// Every way the process ends, in one place: help and option errors, the
// window's close, the missing-runtime notice, and a failure that stands.
// The runtime's objects and everything else are left to the system.
#include <string_view>

namespace zolva {

// The process ends now with `status`.
[[noreturn]] void endProcess(int status);
// A diagnostic line, then the process ends at once with status 1.
[[noreturn]] void fatal(std::string_view message);
// The bilingual missing-runtime notice; OK opens the runtime's download page.
// Then the process ends with status 0, at start-up and in a rebuild alike.
[[noreturn]] void endWithMissingRuntimeNotice();

}  // namespace zolva
