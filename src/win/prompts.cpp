#include "prompts.hpp"

#include "../core/product.hpp"
#include "question_key_filter.hpp"
#include "wide.hpp"

namespace zolva {

// The product's message box flags, as Windows defines them.
static_assert(kMissingRuntimeNoticeFlags == (MB_OKCANCEL | MB_ICONINFORMATION));
static_assert(kPageProblemQuestionFlags == (MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));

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

namespace {
bool questionWithdrawn = false;
}  // namespace

PageAnswer askToReloadPage(HWND window, std::string_view title, bool frame) {
  // The page often hangs while someone types or scans: their keys must not
  // answer for them.
  const QuestionKeyFilter keys;
  questionWithdrawn = false;
  const int pressed = MessageBoxW(window, toWide(frame ? kFrameProblemQuestion : kPageProblemQuestion).c_str(),
                                  toWide(title).c_str(), kPageProblemQuestionFlags);
  if (questionWithdrawn) return PageAnswer::Withdrawn;
  return pressed == IDYES ? PageAnswer::Reload : PageAnswer::Wait;
}

void withdrawPageQuestion() {
  // A message box is a dialog: ending it ends its loop, after the message
  // being handled (and any move or menu loop inside it) has returned.
  const HWND box = QuestionKeyFilter::box();
  if (!box || !IsWindow(box)) return;
  questionWithdrawn = true;
  (void)EndDialog(box, 0);
}

}  // namespace zolva
