#pragma once
// Which keystrokes may answer a question the program asks while someone may
// be typing or scanning. A barcode scanner types a burst of keys a few
// milliseconds apart, often ending with Enter, and may be mid-burst when the
// question appears: none of that is an answer. A key answers only when the
// question has been open a while and the key stands alone, with no other key
// just before or just after it; so a lone key is held back for a moment
// before it reaches the question.
#include <cstdint>
#include <optional>

namespace zolva {

class QuestionKeys {
 public:
  static constexpr uint64_t kSettleMs = 1000;  // nothing answers this soon after the question appears
  static constexpr uint64_t kQuietMs = 250;    // no other key this close before or after

  explicit QuestionKeys(uint64_t openedAtMs) : openedAt_(openedAtMs) {}

  // A key went down at `nowMs` (a monotonic clock). True when it is held: it
  // answers once heldKeyPasses says so. False when it answers nothing. A key
  // held earlier and not yet passed answers nothing either. Call
  // heldKeyPasses first, so that a held key that is due passes before this one is judged.
  [[nodiscard]] bool keyDown(uint64_t nowMs);
  // True once, when the held key has stood alone for kQuietMs: it answers now.
  [[nodiscard]] bool heldKeyPasses(uint64_t nowMs);
  // How long until the held key may pass, when one is held.
  std::optional<uint64_t> msUntilHeldKeyPasses(uint64_t nowMs) const;

 private:
  uint64_t openedAt_;
  std::optional<uint64_t> lastDown_;
  std::optional<uint64_t> heldAt_;
};

}  // namespace zolva
