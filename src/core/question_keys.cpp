#include "question_keys.hpp"

namespace zolva {

namespace {

// `later - earlier`, or 0 where `later` is not later.
uint64_t since(uint64_t earlier, uint64_t later) { return later > earlier ? later - earlier : 0; }

}  // namespace

void QuestionKeys::opened(uint64_t atMs) {
  if (!openedAt_) openedAt_ = atMs;
}

bool QuestionKeys::keyDown(uint64_t typedAtMs) {
  const bool alone = !lastDown_ || since(*lastDown_, typedAtMs) >= kQuietMs;
  lastDown_ = typedAtMs;
  heldAt_.reset();  // a key followed this closely by another answers nothing
  if (alone && openedAt_ && typedAtMs >= *openedAt_ && typedAtMs - *openedAt_ >= kSettleMs) heldAt_ = typedAtMs;
  return heldAt_.has_value();
}

void QuestionKeys::repeated(uint64_t typedAtMs, bool ofAnsweringKey) {
  if (ofAnsweringKey) return;
  lastDown_ = typedAtMs;
  heldAt_.reset();
}

bool QuestionKeys::heldKeyPasses(uint64_t nowMs) {
  if (!heldAt_ || since(*heldAt_, nowMs) < kQuietMs) return false;
  heldAt_.reset();
  return true;
}

std::optional<uint64_t> QuestionKeys::msUntilHeldKeyPasses(uint64_t nowMs) const {
  if (!heldAt_) return std::nullopt;
  const uint64_t waited = since(*heldAt_, nowMs);
  return waited >= kQuietMs ? 0 : kQuietMs - waited;
}

uint64_t messageTimeOnClock(uint32_t messageTime, uint32_t tickNow, uint64_t nowMs) {
  const uint32_t age = tickNow - messageTime;  // wraps as GetTickCount does
  return age <= nowMs ? nowMs - age : 0;
}

}  // namespace zolva
