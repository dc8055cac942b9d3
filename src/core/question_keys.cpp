#include "question_keys.hpp"

namespace zolva {

bool QuestionKeys::keyDown(uint64_t nowMs) {
  const bool alone = !lastDown_ || nowMs - *lastDown_ >= kQuietMs;
  lastDown_ = nowMs;
  heldAt_.reset();  // a key followed this closely by another answers nothing
  if (alone && nowMs - openedAt_ >= kSettleMs) heldAt_ = nowMs;
  return heldAt_.has_value();
}

bool QuestionKeys::heldKeyPasses(uint64_t nowMs) {
  if (!heldAt_ || nowMs - *heldAt_ < kQuietMs) return false;
  heldAt_.reset();
  return true;
}

std::optional<uint64_t> QuestionKeys::msUntilHeldKeyPasses(uint64_t nowMs) const {
  if (!heldAt_) return std::nullopt;
  const uint64_t since = nowMs - *heldAt_;
  return since >= kQuietMs ? 0 : kQuietMs - since;
}

}  // namespace zolva
