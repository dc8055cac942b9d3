#include "page_recovery.hpp"

namespace zolva {

PageAction PageRecovery::rendererExited(uint64_t nowMs) {
  // Every exit counts towards the budget, also while a question is open.
  if (reloads_.allow(nowMs)) return PageAction::Reload;
  return ask(nowMs);
}

PageAction PageRecovery::unresponsive(uint64_t nowMs) { return ask(nowMs); }

void PageRecovery::answered(bool reload, uint64_t nowMs) {
  questionOpen_ = false;
  if (reload) {
    declinedAt_.reset();
  } else {
    declinedAt_ = nowMs;
  }
}

PageAction PageRecovery::ask(uint64_t nowMs) {
  if (questionOpen_) return PageAction::Nothing;
  if (declinedAt_ && nowMs - *declinedAt_ < kWindowMs) return PageAction::Nothing;
  questionOpen_ = true;
  return PageAction::Ask;
}

std::string PageRecovery::fingerprint() const {
  return "r" + std::to_string(reloads_.failures().size()) + (questionOpen_ ? "q" : "-") +
         (declinedAt_ ? "d" + std::to_string(*declinedAt_) : "-");
}

}  // namespace zolva
