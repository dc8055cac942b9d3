#pragma once
// What start-up decides before any window exists: mode, title, start address
// and the data folders.
#include <string>
#include <string_view>

#include "options.hpp"

namespace zolva {

struct StartupValues {
  bool admin = false;
  bool runShortcuts = true;
  std::string startAddress;
  std::string title;
};

// The title follows the mode alone; a `url` that fails the start-address rule
// silently gives the mode's default address.
StartupValues chooseStartup(const Options& options);

// LOCALAPPDATA joined with "Zolva" (relative "Zolva" when it is empty).
std::string dataFolderFor(std::string_view localAppData);
std::string userDataFolderFor(std::string_view dataFolder);
std::string markerFileFor(std::string_view dataFolder);

// Floor of (screen - size) / 2: negative when the window is larger.
int centeredCoordinate(int screen, int size);

}  // namespace zolva
