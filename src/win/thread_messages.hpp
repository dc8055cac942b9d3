#pragma once
// Every private message and timer of the window's thread: who posts it, and
// who handles it. Each has one meaning.
#include <windows.h>

namespace zolva {

// Thread message, no window. PageBridge::queueAnswer posts it from any thread
// when an answer for the page is queued; the program's own loop
// (runOwnLoopOnce) runs the queue, and so does the loop watch's hook inside
// modal loops (foreign_loops.hpp).
inline constexpr UINT kQueuedAnswers = WM_APP;
// To the window. The web view's life posts it when a dead web view is to be
// replaced; it runs only from the program's own loop (runOwnLoopOnce), and
// reaching the window from any other loop it is held and posted again.
inline constexpr UINT kRebuildWebView = WM_APP + 1;
// To the window. The web view's life posts it when the user is to be asked
// about the page, on the same terms.
inline constexpr UINT kAskAboutPage = WM_APP + 2;
// To the window. The web view's life posts it when the next attempt to make
// the web view is due after a failed one, on the same terms.
inline constexpr UINT kRetryCreation = WM_APP + 3;
// The web view's life's work, which only the program's own loop runs.
constexpr bool isLifeWork(UINT message) {
  return message == kRebuildWebView || message == kAskAboutPage || message == kRetryCreation;
}

// The window's timers, set and killed as the web view's life says:
// the wait for a dead browser's end before the rebuild goes on anyway,
inline constexpr UINT_PTR kBrowserExitTimer = 1;
// the pause between a failed attempt to make the web view and the next,
inline constexpr UINT_PTR kRetryPauseTimer = 2;
// and the deadline for the runtime's answer to a step of the making.
inline constexpr UINT_PTR kStepDeadlineTimer = 3;
// The question's key filter (question_key_filter.cpp) uses a thread timer,
// whose id Windows assigns.

}  // namespace zolva
