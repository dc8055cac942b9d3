#pragma once
// Which keystrokes may answer a question the program asks while someone may
// be typing or scanning. A barcode scanner types a burst of keys a few
// milliseconds apart, often ending with Enter, and may be mid-burst when the
// question appears: none of that is an answer. A key answers only when the
// question's box has been shown and active a while and the key stands alone,
// with no other key just before or just after it; so a lone key is held back
// for a moment before it reaches the question.
//
// Keys are judged by when they were typed (when they entered the thread's
// queue), not by when the thread gets to them: a thread held up for a moment
// must not make a scan's first key look alone.
#include <cstdint>
#include <optional>

namespace zolva {

class QuestionKeys {
 public:
  static constexpr uint64_t kSettleMs = 1000;  // nothing answers this soon after the box appears
  static constexpr uint64_t kQuietMs = 250;    // no other key this close before or after

  // The box is shown and active from `atMs` on (a monotonic clock); until
  // then, and for kSettleMs after, no key answers. Only the first call counts.
  void opened(uint64_t atMs);
  // A key went down at `typedAtMs`. True when it is held: it answers once
  // heldKeyPasses says so. False when it answers nothing. A key held earlier
  // and not yet passed answers nothing either, unless it passed by this key's
  // time: call heldKeyPasses(typedAtMs) first.
  [[nodiscard]] bool keyDown(uint64_t typedAtMs);
  // True once, when the held key has stood alone for kQuietMs by `nowMs`:
  // it answers now. The caller makes sure no other key waits to be judged.
  [[nodiscard]] bool heldKeyPasses(uint64_t nowMs);
  // A key-down that repeats a key still held down (the keyboard's
  // auto-repeat). Of the key held back, or of the one that passed and is
  // still down (`ofAnsweringKey`), it changes nothing: that key's release
  // answers, as a button's does. Any other repeat is typing: it answers
  // nothing, and neither does a key held back meanwhile.
  void repeated(uint64_t typedAtMs, bool ofAnsweringKey);
  // The held key answers nothing after all.
  void dropHeld() { heldAt_.reset(); }
  // How long until the held key may pass, when one is held.
  std::optional<uint64_t> msUntilHeldKeyPasses(uint64_t nowMs) const;

 private:
  std::optional<uint64_t> openedAt_;
  std::optional<uint64_t> lastDown_;
  std::optional<uint64_t> heldAt_;
};

// A message's time (MSG::time, GetTickCount when it was queued) on the clock
// that reads `nowMs` now, when GetTickCount reads `tickNow`; it lies in the past.
uint64_t messageTimeOnClock(uint32_t messageTime, uint32_t tickNow, uint64_t nowMs);

}  // namespace zolva
