/*
 * Failure times queue in call order; refused ones count too, so steady failures prolong the
 * refusal.
 */
#include "restart_budget.hpp"

namespace zolva {

bool RestartBudget::allow(uint64_t nowMs) {
  while (!failures_.empty() && nowMs - failures_.front() >= windowMs_) failures_.pop_front();
  failures_.push_back(nowMs);
  return failures_.size() <= static_cast<size_t>(limit_);
}

}  // namespace zolva
