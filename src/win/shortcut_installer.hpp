#pragma once
#include <string>

namespace zolva {

// Makes the desktop and Start-menu shortcuts through one hidden PowerShell
// run, unless the marker file in the data folder records this executable
// path already. Blocks until PowerShell ends; every failure is silent.
void ensureShortcuts(const std::string& dataFolder);

}  // namespace zolva
