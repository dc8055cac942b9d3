#pragma once
// The WebView2 loader DLL image that the build embeds (empty when the build
// was given none).
#include <cstdint>
#include <span>

namespace zolva {
std::span<const uint8_t> loaderImage();
}
