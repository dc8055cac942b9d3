/*
 * Makes the start-up choices from the options without calling Windows itself, and builds the
 * folder and file paths by plain joining.
 */
#include "startup.hpp"

#include "paths.hpp"
#include "product.hpp"
#include "start_address.hpp"

namespace zolva {

StartupValues chooseStartup(const Options& options) {
  StartupValues v;
  v.admin = options.admin;
  v.runShortcuts = !options.noShortcut;
  v.title = std::string(options.admin ? kAdminTitle : kShopTitle);
  // An empty url has no https scheme, so it also takes the else branch.
  if (auto address = normalizeStartAddress(options.url)) {
    v.startAddress = std::move(*address);
  } else {
    v.startAddress = std::string(options.admin ? kAdminAddress : kShopAddress);
  }
  return v;
}

std::string dataFolderFor(std::string_view localAppData) { return joinPath({localAppData, "Zolva"}); }

std::string userDataFolderFor(std::string_view dataFolder) { return joinPath({dataFolder, "WebView2"}); }

std::string markerFileFor(std::string_view dataFolder) { return joinPath({dataFolder, "shortcuts.txt"}); }

int centeredCoordinate(int screen, int size) {
  const int diff = screen - size;
  // Division truncates toward zero, so a negative difference is rounded up before negating: screen
  // 800, size 805 gives -((5 + 1) / 2) = -3, not -2.
  return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

}  // namespace zolva
