#pragma once
// What the program asks or tells the user outside its window's page.
#include <windows.h>

#include <string_view>

namespace zolva {

// MessageBoxW with no owner and the caption "Zolva 掌柜"; the pressed button's id.
int messageBox(std::string_view text, unsigned flags);
// The address in the user's default browser; failures are not reported.
void openBrowser(std::string_view address);
enum class PageAnswer { Reload, Wait, Withdrawn };
// Asks, in a message box owned by `window` and captioned `title`, whether to
// reload a page that has stopped responding. Returns when the box closes:
// Reload for Yes, Wait for No (or the box closed otherwise, as when the window
// is destroyed meanwhile), Withdrawn after withdrawPageQuestion. Only a lone
// key, a second after the box appeared, answers it (QuestionKeys); clicks do.
// `frame`: a frame of the page crashed, rather than the page hanging; the
// question says so in a text of its own.
PageAnswer askToReloadPage(HWND window, std::string_view title, bool frame = false);
// Closes the open question's box without an answer; nothing when none is open.
void withdrawPageQuestion();

}  // namespace zolva
