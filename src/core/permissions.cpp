/*
 * Both functions compare originKey results, the lower-case host with any port but 443, so path,
 * query and user info play no part in trust.
 */
#include "permissions.hpp"

#include <algorithm>

#include "product.hpp"
#include "start_address.hpp"

namespace zolva {

std::vector<std::string> trustedOrigins(std::string_view startAddress) {
  std::vector<std::string> origins;
  for (std::string_view address : {kShopAddress, kAdminAddress, startAddress}) {
    std::string key = originKey(address);
    // An unreadable start address adds nothing, and one on a built-in host is not listed twice.
    if (!key.empty() && std::find(origins.begin(), origins.end(), key) == origins.end()) {
      origins.push_back(std::move(key));
    }
  }
  return origins;
}

int permissionState(int kind, std::string_view requestUri, const std::vector<std::string>& trusted) {
  if (kind != kPermissionClipboardRead) return kPermissionStateDefault;
  const std::string key = originKey(requestUri);
  if (key.empty() || std::find(trusted.begin(), trusted.end(), key) == trusted.end()) {
    return kPermissionStateDefault;
  }
  return kPermissionStateAllow;
}

}  // namespace zolva
