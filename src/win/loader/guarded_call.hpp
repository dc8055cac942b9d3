#pragma once
// Calls into a mapped image that must not take the program down with it.
#include <cstdint>
#include <optional>

namespace zolva {

// Runs `call(context)`. When an exception leaves it (a structured exception,
// or a C++ throw the image itself did not catch), the call's frames are
// unwound, as Windows' loader unwinds an entry point that raises, and its code
// is returned; nothing when the call returned normally.
[[nodiscard]] std::optional<uint32_t> callGuarded(void (*call)(void*), void* context) noexcept;

}  // namespace zolva
