#pragma once
// What to do when the page's render process exits or stops responding. A
// crashed renderer is reloaded by itself a few times a minute; beyond that,
// and whenever the page hangs, the user is asked whether to reload it. The
// user is never asked twice at once, and a "No" holds for a minute, for the
// page it was about.
#include <cstdint>
#include <optional>
#include <string>

#include "restart_budget.hpp"

namespace zolva {

enum class PageAction {
  Nothing,  // only the report's line
  Reload,   // reload the page now
  Ask,      // ask the user; the question counts as open from now on
};

class PageRecovery {
 public:
  static constexpr int kReloadsPerWindow = 3;
  static constexpr uint64_t kWindowMs = 60'000;

  // Every call records a report at `nowMs` (a monotonic clock).
  [[nodiscard]] PageAction rendererExited(uint64_t nowMs);
  [[nodiscard]] PageAction unresponsive(uint64_t nowMs);
  // The open question has been answered: Yes (reload) or No (keep waiting).
  void answered(bool reload, uint64_t nowMs);
  // The open question was withdrawn unanswered (the page it was about is
  // gone): a later report may ask again at once.
  void withdrawn() { questionOpen_ = false; }
  // The page was loaded again (a reload, or a new web view): a No was about
  // the page before, and holds no more.
  void newPage() { declinedAt_.reset(); }
  bool questionOpen() const { return questionOpen_; }
  // The whole state as text: equal exactly when the states are.
  std::string fingerprint() const;

 private:
  PageAction ask(uint64_t nowMs);

  RestartBudget reloads_{kReloadsPerWindow, kWindowMs};
  bool questionOpen_ = false;
  std::optional<uint64_t> declinedAt_;
};

}  // namespace zolva
