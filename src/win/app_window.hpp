#pragma once
// The application window: a top-level Win32 window whose client area is
// covered by the WebView2 web view, and the thread's message loop.
#include <string>
#include <string_view>

namespace zolva {

// The window's options. The program sets the title and the data folder and
// keeps the other defaults; they stay options, as the window's contract, for
// a host that wants another size, icon or developer tools.
struct AppWindowOptions {
  std::string title;
  std::string userDataFolder;  // handed to the runtime as is
  unsigned width = 1280;       // outer size at creation
  unsigned height = 820;
  unsigned iconResourceId = 1;
  bool centerOnScreen = true;
  bool focusOnActivate = true;
  bool developerMode = false;  // dev tools and default context menus
};

class AppWindow;

// Creates, shows and fills the window on the calling thread, which must run
// the message loop afterwards. When the web view can't be created, the
// process ends here: with the missing-runtime notice (the empty window stays
// on screen behind it), or with status 1 after the failure's line; and with
// status 0 when the user closes the window before the web view is ready. The
// window lives until the process ends, which its destruction does; when the
// runtime's browser process exits, the web view is rebuilt in it.
AppWindow* createAppWindow(const AppWindowOptions& options);

// The client area becomes width x height with the window's corner kept. A
// window that starts maximised or minimised keeps that state, and the size
// goes to its restored placement.
void setClientSize(AppWindow* window, int width, int height);
void navigate(AppWindow* window, std::string_view address);
// Runs the thread's messages until the window's destruction ends the process.
void runMessageLoop(AppWindow* window);
void requestClose(AppWindow* window);

}  // namespace zolva
