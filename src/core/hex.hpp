#pragma once
// Lower-case hexadecimal text, as the program writes codes, bytes and
// addresses everywhere.
#include <cstdint>
#include <string>

namespace zolva {

// `value` in at least `width` digits, zero-padded ("%0*llx").
std::string toHex(uint64_t value, int width = 1);

}  // namespace zolva
