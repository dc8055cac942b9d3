#pragma once
// Every private message and timer of the window's thread: who posts it, and
// who handles it. Work that waits for messages of its own (a rebuild, the
// question) runs only from the program's own loop (runMessageLoop); reaching
// the window from any other loop, it is held until that loop has ended.
#include <windows.h>

namespace zolva {

// Thread message, no window. PageBridge::queueAnswer posts it from any thread
// when an answer for the page is queued; runMessageLoop runs the queue, and so
// does the loop watch's hook inside modal loops (foreign_loops.hpp).
inline constexpr UINT kQueuedAnswers = WM_APP;
// To the window. WebViewHost posts it once a dead browser has ended, or the
// wait for that is over, and again when one ends after its rebuild began;
// WebViewHost::rebuild handles it.
inline constexpr UINT kRebuildWebView = WM_APP + 1;
// To the window. WebViewHost posts it when page recovery says to ask the
// user; WebViewHost::askAboutPage handles it.
inline constexpr UINT kAskAboutPage = WM_APP + 2;

// The window's timer: WebViewHost sets it when a dead browser may still be
// ending; at WM_TIMER, WebViewHost::browserExitWaitOver rebuilds anyway.
inline constexpr UINT_PTR kBrowserExitTimer = 1;
// The question's key filter (question_key_filter.cpp) uses a thread timer,
// whose id Windows assigns.

}  // namespace zolva
