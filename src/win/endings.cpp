#include "endings.hpp"

#include <windows.h>

#include "../core/product.hpp"
#include "prompts.hpp"
#include "standard_error.hpp"

namespace zolva {

void endProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

void fatal(std::string_view message) {
  diagnostic(message);
  endProcess(1);
}

void endWithMissingRuntimeNotice() {
  if (messageBox(kMissingRuntimeNotice, kMissingRuntimeNoticeFlags) == IDOK) openBrowser(kRuntimeDownloadAddress);
  endProcess(0);
}

}  // namespace zolva
