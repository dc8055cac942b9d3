#pragma once
// Answers to the page's permission requests.
#include <string>
#include <string_view>
#include <vector>

namespace zolva {

// Values of the runtime's permission enumerations.
inline constexpr int kPermissionClipboardRead = 6;
inline constexpr int kPermissionStateDefault = 0;
inline constexpr int kPermissionStateAllow = 1;

// The origins (see originKey) whose pages may read the clipboard without a
// prompt: the two built-in hosts and the host of the start address in use.
std::vector<std::string> trustedOrigins(std::string_view startAddress);

// Clipboard reading is allowed for pages of a trusted origin; everything else,
// and any request whose address can't be read, gets the runtime's default.
int permissionState(int kind, std::string_view requestUri, const std::vector<std::string>& trusted);

}  // namespace zolva
