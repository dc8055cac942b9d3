#pragma once
// When a failed creation of the web view is tried again. A few failures come
// and go in the field (the user data folder still held by a browser that is
// exiting, the runtime's process failing to start during an update or after
// the machine wakes, a busy machine): starting again usually works, so the
// creation is tried again, twice at most, after a pause. Every other failure
// stands at once.
#include <cstdint>
#include <optional>

namespace zolva {

// ERROR_INVALID_STATE, CO_E_SERVER_EXEC_FAILURE, RPC_E_DISCONNECTED and
// ERROR_TIMEOUT as HRESULTs.
bool isPassingCreationFailure(uint32_t code);

class CreationRetry {
 public:
  static constexpr int kMaxRetries = 2;
  static constexpr uint64_t kDelaysMs[kMaxRetries] = {1'000, 3'000};

  // An attempt failed with `code` at `nowMs` (a monotonic clock): when to try
  // again, or nothing when the failure stands.
  [[nodiscard]] std::optional<uint64_t> retryAt(uint32_t code, uint64_t nowMs);

 private:
  int retries_ = 0;
};

}  // namespace zolva
