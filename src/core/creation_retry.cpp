#include "creation_retry.hpp"

namespace zolva {

bool isPassingCreationFailure(uint32_t code) {
  switch (code) {
    case 0x8007139F:  // the user data folder is in use by a browser that is still exiting
    case 0x80080005:  // the runtime's browser process could not be started
    case 0x80010108:  // the runtime's process went away during creation
    case 0x800705B4:  // the runtime did not answer in time
      return true;
    default:
      return false;
  }
}

std::optional<uint64_t> CreationRetry::retryAt(uint32_t code, uint64_t nowMs) {
  if (!isPassingCreationFailure(code) || retries_ == kMaxRetries) return std::nullopt;
  return nowMs + kDelaysMs[retries_++];
}

}  // namespace zolva
