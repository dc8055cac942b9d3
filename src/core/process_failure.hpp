#pragma once
// The diagnostic line for a failed process of the runtime: its kind and,
// where the runtime says more, why it failed, its exit code, which process it
// was and the module that a code-integrity check refused (security software
// injecting a DLL into the renderer is the usual cause of pages that crash
// on every load).
#include <cstdint>
#include <optional>
#include <string>

namespace zolva {

struct ProcessFailureDetails {
  int reason = 0;
  uint32_t exitCode = 0;
  std::string processDescription;  // may be empty
  std::string modulePath;          // may be empty
};

// "Web view process failed: kind N" (or "kind unknown"), followed by
// ", reason R, exit code %08x", ", process D" and ", module M" as known.
std::string processFailureMessage(std::optional<int> kind, const std::optional<ProcessFailureDetails>& details);

}  // namespace zolva
