/*
 * Builds the line from left to right, ending at the first gap: without a kind the details are
 * dropped even when given, while an empty description or module path just omits its own piece.
 */
#include "process_failure.hpp"

#include "diagnostics.hpp"

namespace zolva {

std::string processFailureMessage(std::optional<int> kind, const std::optional<ProcessFailureDetails>& details) {
  std::string line = "Web view process failed: kind ";
  if (!kind) return line + "unknown";
  line += std::to_string(*kind);
  if (!details) return line;
  line += ", reason " + std::to_string(details->reason) + ", exit code " + hex08(details->exitCode);
  if (!details->processDescription.empty()) line += ", process " + details->processDescription;
  if (!details->modulePath.empty()) line += ", module " + details->modulePath;
  return line;
}

}  // namespace zolva
