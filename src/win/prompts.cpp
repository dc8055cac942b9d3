#include "prompts.hpp"

#include "../core/product.hpp"
#include "question_key_filter.hpp"
#include "wide.hpp"

namespace zolva {

int messageBox(std::string_view text, unsigned flags) {
  return MessageBoxW(nullptr, toWide(text).c_str(), toWide(kShopTitle).c_str(), flags);
}

void openBrowser(std::string_view address) {
  // shell32 is large and needed only here, so it is loaded on first use
  // rather than at every start.
  using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto shellExecute =
      shell ? reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")))
            : nullptr;
  if (shellExecute) (void)shellExecute(nullptr, L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void showMissingRuntimeNotice() {
  if (messageBox(kMissingRuntimeNotice, kMissingRuntimeNoticeFlags) == IDOK) openBrowser(kRuntimeDownloadAddress);
}

bool askToReloadPage(HWND window, std::string_view title) {
  // The page often hangs while someone types or scans: their keys must not
  // answer for them.
  const QuestionKeyFilter keys;
  return MessageBoxW(window, toWide(kPageProblemQuestion).c_str(), toWide(title).c_str(), kPageProblemQuestionFlags) ==
         IDYES;
}

}  // namespace zolva
