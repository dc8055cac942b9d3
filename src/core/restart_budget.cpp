#include "restart_budget.hpp"

#include <cstddef>

namespace zolva {

bool RestartBudget::allow(uint64_t nowMs) {
  size_t stale = 0;
  while (stale < failures_.size() && nowMs - failures_[stale] >= windowMs_) ++stale;
  failures_.erase(failures_.begin(), failures_.begin() + static_cast<std::ptrdiff_t>(stale));
  failures_.push_back(nowMs);
  return failures_.size() <= static_cast<size_t>(limit_);
}

}  // namespace zolva
