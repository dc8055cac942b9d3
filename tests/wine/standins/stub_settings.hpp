#pragma once
// How a test tells the stand-in runtime to behave: the steps it fails
// (ZOLVA_STUB_FAIL) and its other settings (ZOLVA_STUB_RUNTIME), each name
// from a table; an unknown one is logged as a fault, so a mistyped test fails.
#include <windows.h>

#include <optional>
#include <string>

namespace stub {

// The failure code configured for this time of a step ("step=hexcode", or
// "step#N=hexcode" for its Nth time only), or S_OK.
HRESULT failureFor(const char* step);
// A setting ("name[#N][=value],...") for the Nth environment, else for all.
std::optional<std::string> runtimeSetting(const std::string& name, int number = 0);

}  // namespace stub
