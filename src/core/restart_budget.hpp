#pragma once
// How often a failed part may be started again: at most `limit` restarts
// within any `windowMs` milliseconds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolva {

class RestartBudget {
 public:
  RestartBudget(int limit, uint64_t windowMs) : limit_(limit), windowMs_(windowMs) {}
  // Records a failure at `nowMs` (a monotonic clock) and says whether a
  // restart is still allowed: false once more than `limit` failures fall
  // within the last `windowMs`.
  [[nodiscard]] bool allow(uint64_t nowMs);
  // The failures recorded within the window as of the last call.
  const std::vector<uint64_t>& failures() const { return failures_; }

 private:
  int limit_;
  uint64_t windowMs_;
  std::vector<uint64_t> failures_;  // a few at most: those of the last window, and the newest
};

}  // namespace zolva
