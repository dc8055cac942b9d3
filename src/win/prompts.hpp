#pragma once
// What the program asks or tells the user outside its window's page.
#include <windows.h>

#include <string_view>

namespace zolva {

// MessageBoxW with no owner and the caption "Zolva 掌柜"; the pressed button's id.
int messageBox(std::string_view text, unsigned flags);
// The address in the user's default browser; failures are not reported.
void openBrowser(std::string_view address);
// The bilingual missing-runtime notice; OK opens the runtime's download page.
void showMissingRuntimeNotice();
// Asks, in a message box owned by `window` and captioned `title`, whether to
// reload a page that has stopped responding: true for Yes. Returns when the
// box closes, also when the window is destroyed meanwhile. Only a lone key,
// a second after the box appeared, answers it (QuestionKeys); clicks do.
bool askToReloadPage(HWND window, std::string_view title);

}  // namespace zolva
