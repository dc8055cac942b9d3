#include "creation_retry.hpp"

#include <algorithm>

namespace zolva {

bool isPassingCreationFailure(CreationStep step, uint32_t code) {
  if (code == kAborted) return false;
  return !(step == CreationStep::Controller && code == kFolderInUse);
}

std::optional<RetryPlan> CreationRetry::retryAfter(const CreationFailure& f) {
  // Our own failed browser, still ending: its end is the signal, not a budget.
  const bool folderHeld = f.code == kFolderInUse || (f.code == kNoRuntime && !f.synchronous);
  if (oldBrowserFailedAt_ && f.oldBrowserEnding && f.step == CreationStep::Environment && folderHeld &&
      f.atMs < *oldBrowserFailedAt_ + kOldBrowserWaitMs) {
    const uint64_t notBefore = f.atMs + kDelaysMs[0];
    return RetryPlan{notBefore, RetryAwaits::OldBrowserEnd,
                     std::max(notBefore, *oldBrowserFailedAt_ + kOldBrowserWaitMs)};
  }
  if (!isPassingCreationFailure(f.step, f.code) || retries_ == kMaxRetries) return std::nullopt;
  const uint64_t notBefore = f.atMs + kDelaysMs[retries_++];
  if (f.step == CreationStep::Controller && f.failedBrowserReportsEnd) {
    return RetryPlan{notBefore, RetryAwaits::FailedBrowserEnd, std::max(notBefore, f.atMs + kFailedBrowserWaitMs)};
  }
  return RetryPlan{notBefore};
}

}  // namespace zolva
