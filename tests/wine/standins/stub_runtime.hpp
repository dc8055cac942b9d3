#pragma once
// What the stand-in runtime's parts share: its log, its page events and the
// window it hosts a web view in.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace stub {

// "Timing NAME-ms=N": milliseconds from the process's creation to now.
void logTiming(const std::string& name);
// Appends a line to the log (ZOLVA_STUB_LOG). Lines written on a thread other
// than the one that loaded the runtime start with "WRONG-THREAD ", lines
// written after the host window was destroyed with "AFTER-DESTROY ". In quiet
// mode only those, problems and "Soak." lines are written.
void log(const std::string& line);
void setQuiet(bool quiet);
// Modules of this name that Windows loaded (from a file) in this process.
int loadedFromDisk(const wchar_t* name);

// Plays one page event, as written in a page script line.
void playEvent(const std::string& line);
// Reads the page script (ZOLVA_STUB_SCRIPT), and plays its next turn.
void loadScript();
void runTurn();
// The window the runtime was asked to host a web view in, or null.
HWND hostWindow();
// A message box or dialog of this thread that is open, or null.
HWND openBox();
// Answer scripts the runtime has run, for the all-day benchmark.
uint64_t scriptsRun();
// Web views made so far (the first and every rebuilt one).
int generations();

// The user32 and kernel32 calls of the program that the tests watch or steer:
// every MessageBoxW is logged with its owner, caption, flags and text, and
// GetTickCount64 can be moved forward. Installed once, when the program first
// calls the runtime.
void hookProgram();
void advanceClock(uint64_t ms);

// Real input, as a person gives it: the left button pressed at a point of a
// window's frame found with WM_NCHITTEST, moved from there and released, and
// typed keys.
bool pressFrame(HWND window, int hitTest);
void moveBy(int dx, int dy);
void release();
bool clickFrame(HWND window, int hitTest);
// A right click there (a caption's right click opens the system menu).
bool rightClickFrame(HWND window, int hitTest);
bool clickClient(HWND window);
void typeKeys(const std::string& text);
// Another top-level window of the process, apart from the host window.
HWND otherWindow();
// Keys typed from a thread of their own, `spacingMs` apart ({enter} is Enter).
void sendKeysFromAnotherThread(const std::string& text, int spacingMs);
// A scan typed from a thread of its own that, once this thread has taken its
// first key, holds this thread up for `stallMs` while the other keys arrive.
void sendKeysStallingThisThread(const std::string& text, int spacingMs, int stallMs);
// A key ("space", "enter" or a letter) held down for `heldMs`, from a thread of its own.
// With `repeatAfterMs`, the key repeats as a keyboard's does: its key-down
// again every `repeatEveryMs` from then on, until it is released.
void holdKeyFromAnotherThread(const std::string& key, int heldMs, int repeatAfterMs = 0, int repeatEveryMs = 0);
// Another program (other_program.exe) that opens a window and takes the
// foreground; it logs the characters it gets, and ends with this process.
void launchOtherProgram();
// The foreground window's class, "host" for the host window.
std::string foregroundName();
// WM_QUERYENDSESSION, then WM_ENDSESSION with wParam and lParam, sent to
// `window`; the latter from another thread, as the system's messages come.
void endSession(HWND window, WPARAM wParam, LPARAM lParam);

// The all-day benchmark: page calls, process failures and modal loops on a
// schedule for `seconds`, with the process's resource figures along the way.
void startSoak(int seconds);

}  // namespace stub
