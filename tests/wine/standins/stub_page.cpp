// The stand-in runtime's page script: its verbs (kVerbs) and their player,
// one line per message-loop turn (a line starting with '+' joins the turn
// before; "wait MS" delays the next turn). An unknown verb is a fault.
#include "stub_objects.hpp"

namespace stub {

using namespace objects;

HWND openBox() { return threadWindow(L"#32770", true); }

namespace {

bool endModal() {
  const HWND box = openBox();
  return box && PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void nextTurnAfter(UINT ms) {
  if (ms) {
    SetTimer(gPump, kTurnTimer, ms, nullptr);
  } else {
    PostMessageW(gPump, kNextTurn, 0, 0);
  }
}

}  // namespace

namespace {

// The page script's verbs: one line of a script is a verb and its words.
void playMessage([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  MessageArgs args;
  args.isString = verb == "message";
  args.text = standin::unescapeUtf16(rest);
  log("Page.message " + (args.isString ? standin::escapeUtf16(args.text.c_str()) : "(not a string)"));
  if (live && webview->messageHandler) webview->messageHandler->Invoke(webview, &args);
}

void playPermission([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  PermissionArgs args;
  const size_t sp = rest.find(' ');
  args.kind = atoi(rest.substr(0, sp).c_str());
  args.uri = zolva::toWide(sp == std::string::npos ? "" : rest.substr(sp + 1));
  log("Page.permission " + rest);
  if (live && webview->permissionHandler) webview->permissionHandler->Invoke(webview, &args);
}

void playClose([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.close");
  PostMessageW(gParent, WM_CLOSE, 0, 0);
}

void playMove([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.move");
  SetWindowPos(gParent, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void playResize([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page." + verb);
  if (verb == "resize") SetWindowPos(gParent, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (verb == "maximize") ShowWindow(gParent, SW_MAXIMIZE);
  if (verb == "restore") ShowWindow(gParent, SW_RESTORE);
  RECT c;
  GetClientRect(gParent, &c);
  log("Page.client " + std::to_string(c.right) + "," + std::to_string(c.bottom));
}

void playDescribe([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.window " + describeWindow(gParent));
}

void playActivate([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.activate");
  SendMessageW(gParent, WM_ACTIVATE, WA_ACTIVE, 0);
}

void playProcessFailed([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  // processfailed KIND [| REASON EXITCODE [| DESCRIPTION [| MODULE]]]: the
  // parts after the kind are what Args2 (and, with a module, Args3) offer.
  log("Timing processfailed-ms=" + std::to_string(usSinceStart() / 1000));
  log("Page.processfailed " + rest);
  std::vector<std::string> parts;
  std::stringstream fields(rest);
  for (std::string part; std::getline(fields, part, '|');) {
    const size_t first = part.find_first_not_of(' ');
    parts.push_back(first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(' ') - first + 1));
  }
  ProcessFailedArgs args;
  args.kind = atoi(rest.c_str());
  args.offersArgs2 = parts.size() > 1;
  args.offersArgs3 = parts.size() > 3;
  if (args.offersArgs2) {
    char* end = nullptr;
    args.reason = static_cast<int>(strtol(parts[1].c_str(), &end, 10));
    args.exitCode = static_cast<int>(strtoul(end, nullptr, 16));
  }
  if (parts.size() > 2) args.description = standin::unescapeUtf16(parts[2]);
  if (parts.size() > 3) args.modulePath = standin::unescapeUtf16(parts[3]);
  if (args.kind == 0 && gCurrent) {  // the browser process is gone, with everything it served
    gPaused = true;
    for (Tracked* o : trackedObjects()) o->dead = true;
    // Its other processes take a moment longer to end.
    if (!gCurrent->browserExitRaised) {
      gFolderBusy = true;
      const auto delay = runtimeSetting("exit-event", gCurrent->number);
      if (delay != "hung") {
        SetTimer(gPump, kBrowserExitTimer, delay && *delay != "never" ? atoi(delay->c_str()) : 200, nullptr);
      }
    }
  }
  if (live && webview->processFailedHandler) webview->processFailedHandler->Invoke(webview, &args);
}

void playOldViewProcessFailed([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  WebView* webview = currentWebView();
  // A closed web view raises no more events.
  const bool live = webview && !webview->t.closed;
  // processfailedold KIND: reported by the first web view, long closed by a rebuild.
  log("Page.processfailedold " + rest);
  WebView* old =
      gEnvironments.empty() || !gEnvironments[0]->controller ? nullptr : gEnvironments[0]->controller->webview;
  ProcessFailedArgs args;
  args.kind = atoi(rest.c_str());
  if (old && old->processFailedHandler) old->processFailedHandler->Invoke(old, &args);
}

// a newer runtime is installed while the program runs
void playNewVersion([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.newversion");
  if (gCurrent && gCurrent->newVersionHandler) gCurrent->newVersionHandler->Invoke(gCurrent, nullptr);
}

// before the browser's failure is reported
void playBrowserExited([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  if (gCurrent) gCurrent->raiseBrowserExited();
}

// the page script goes on past a browser exit
void playNoPause([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  gPaused = false;
}

void playModal([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // A modal loop on the window's thread, which runs the next turns: a
  // message box owned by the window, moving the window by keyboard, or its
  // system menu.
  log("Page.modal begin " + rest);
  nextTurnAfter(0);
  if (rest == "messagebox") MessageBoxW(gParent, L"modal", L"modal", MB_OK);
  if (rest == "move") SendMessageW(gParent, WM_SYSCOMMAND, SC_MOVE, 0);
  if (rest == "menu") SendMessageW(gParent, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
  log("Page.modal end");
}

void playEndModal([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.endmodal");
  if (!endModal() && !EndMenu()) PostMessageW(gParent, WM_KEYDOWN, VK_RETURN, 0);
}

void playWait([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  gNextDelay = static_cast<UINT>(atoi(rest.c_str()));
}

void playWaitBox([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // Until no message box of this thread is open (the launcher answers them).
  if (openBox()) {
    gNextTurn--;
    gNextDelay = 50;
  }
}

void playClock([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.clock " + rest);
  advanceClock(strtoull(rest.c_str(), nullptr, 10));
}

void playFocus([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.focus " + focusName());
}

void playClick([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // click|press caption|maxbutton|boxcaption, click page|other
  const int hit = rest == "caption"     ? HTCAPTION
                  : rest == "maxbutton" ? HTMAXBUTTON
                  : rest == "minbutton" ? HTMINBUTTON
                  : rest == "sysmenu"   ? HTSYSMENU
                                        : HTNOWHERE;
  const auto act = verb == "click" ? clickFrame : verb == "rightclick" ? rightClickFrame : pressFrame;
  bool done = false;
  // Before any controller was asked for, the program's window all the same.
  if (hit != HTNOWHERE) done = act(gParent ? gParent : threadWindow(L"webview", false), hit);
  if (rest == "boxcaption") done = openBox() && act(openBox(), HTCAPTION);
  if (rest == "page") done = clickClient(gCurrent && gCurrent->controller ? gCurrent->controller->view : nullptr);
  if (rest == "other") done = clickClient(otherWindow());
  log("Page." + verb + " " + rest + (done ? "" : " (no such point)"));
}

void playMoveBy([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  int dx = 0;
  int dy = 0;
  sscanf(rest.c_str(), "%d %d", &dx, &dy);
  moveBy(dx, dy);
}

void playRelease([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.release");
  release();
}

void playType([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.type " + rest);
  typeKeys(rest);
}

void playKeys([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // keys SPACING-MS TEXT: typed from another thread, a key every SPACING ms
  // ({enter} is Enter), as a scanner or a person's hand gives them.
  log("Page.keys " + rest);
  const size_t sp = rest.find(' ');
  sendKeysFromAnotherThread(rest.substr(sp + 1), atoi(rest.c_str()));
}

void playStallKeys([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // stallkeys STALL-MS SPACING-MS TEXT: a scan whose first key this thread
  // takes, after which it is held up for STALL-MS while the rest arrive.
  log("Page.stallkeys " + rest);
  int stall = 0;
  int spacing = 0;
  char text[64] = "";
  sscanf(rest.c_str(), "%d %d %63s", &stall, &spacing, text);
  sendKeysStallingThisThread(text, spacing, stall);
}

void playHoldKey([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // holdkey KEY MS [DELAY RATE]: KEY (space, enter, a letter) held down for
  // MS, repeating as a keyboard does after DELAY, every RATE ms.
  log("Page.holdkey " + rest);
  std::istringstream words(rest);
  std::string key;
  int heldMs = 0;
  int delayMs = 0;
  int rateMs = 0;
  words >> key >> heldMs >> delayMs >> rateMs;
  holdKeyFromAnotherThread(key, heldMs, delayMs, rateMs);
}

// a real click on a button of the open message box
void playClickButton([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  const HWND box = openBox();
  const bool done = box && clickClient(GetDlgItem(box, atoi(rest.c_str())));
  log("Page.clickbutton " + rest + (done ? "" : " (no such button)"));
}

void playWaitOpen([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // Until a message box of this thread is open.
  if (!openBox()) {
    gNextTurn--;
    gNextDelay = 10;
  } else {
    log("Page.box open");
  }
}

void playBox([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log(std::string("Page.box ") + (openBox() ? "open" : "closed"));
}

void playForeground([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.foreground " + foregroundName());
}

void playOtherProgram([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  log("Page.otherprogram");
  launchOtherProgram();
}

void playEndSession([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  // endsession WPARAM LPARAM-HEX: Windows (or Restart Manager) asks the
  // program to end.
  log("Page.endsession " + rest);
  const size_t sp = rest.find(' ');
  endSession(gParent, atoi(rest.c_str()), sp == std::string::npos ? 0 : strtoul(rest.c_str() + sp + 1, nullptr, 16));
}

void playSoak([[maybe_unused]] const std::string& verb, [[maybe_unused]] const std::string& rest) {
  startSoak(atoi(rest.c_str()));
}

struct Verb {
  const char* name;
  void (*play)(const std::string& verb, const std::string& rest);
  const char* usage;  // what the line says, and what happens
};

constexpr Verb kVerbs[] = {
    {"message", playMessage, "message JSON: the page posts a web message (a string)"},
    {"nonstring", playMessage, "nonstring: the page posts a web message that is not a string"},
    {"permission", playPermission, "permission KIND URI: the page asks for a permission"},
    {"close", playClose, "close: the user closes the window (WM_CLOSE)"},
    {"move", playMove, "move: the window moves by 10 pixels"},
    {"resize", playResize, "resize: the window is sized to 700 x 500, then its client area logged"},
    {"maximize", playResize, "maximize: the window is maximised, then its client area logged"},
    {"restore", playResize, "restore: the window is restored, then its client area logged"},
    {"describe", playDescribe, "describe: the host window, as \"Page.window ...\""},
    {"activate", playActivate, "activate: WM_ACTIVATE with WA_ACTIVE reaches the window"},
    {"processfailed", playProcessFailed,
     "processfailed KIND [| REASON EXITCODE [| DESCRIPTION [| MODULE]]]: a runtime process failed"},
    {"processfailedold", playOldViewProcessFailed,
     "processfailedold KIND: the first web view, closed by a rebuild, reports a failure"},
    {"browserexited", playBrowserExited,
     "browserexited: the browser's processes have ended, before its failure is reported"},
    {"nopause", playNoPause, "nopause: the page script goes on past a browser exit"},
    {"newversion", playNewVersion, "newversion: a newer runtime is installed (NewBrowserVersionAvailable)"},
    {"modal", playModal, "modal messagebox|move|menu: a modal loop on the window's thread, which runs the next turns"},
    {"endmodal", playEndModal, "endmodal: the modal loop ends (the box is answered, or the menu closed)"},
    {"wait", playWait, "wait MS: the next turn comes MS later"},
    {"waitbox", playWaitBox, "waitbox: the next turn waits until no message box of the thread is open"},
    {"clock", playClock, "clock MS: the program's GetTickCount64 moves forward"},
    {"focus", playFocus, "focus: which window has the keyboard focus, as \"Page.focus ...\""},
    {"click", playClick, "click caption|maxbutton|minbutton|sysmenu|boxcaption|page|other: a real click there"},
    {"rightclick", playClick, "rightclick caption|boxcaption: a real right click there (the system menu)"},
    {"press", playClick,
     "press caption|maxbutton|minbutton|boxcaption: the left button goes down there and stays down"},
    {"moveby", playMoveBy, "moveby DX DY: the pointer moves that far from where the button went down"},
    {"release", playRelease, "release: the left button comes up where the pointer is"},
    {"type", playType, "type TEXT: keys typed on this thread, all at once"},
    {"keys", playKeys,
     "keys SPACING-MS TEXT: keys typed from another thread, SPACING-MS apart ({enter} is Enter, {escape} Escape)"},
    {"stallkeys", playStallKeys,
     "stallkeys STALL-MS SPACING-MS TEXT: a scan that holds this thread up after its first key"},
    {"holdkey", playHoldKey,
     "holdkey space|enter|LETTER MS [DELAY RATE]: a key held down for MS, repeating after DELAY every RATE ms"},
    {"clickbutton", playClickButton, "clickbutton ID: a real click on that button of the open message box"},
    {"waitopen", playWaitOpen, "waitopen: the next turn waits until a message box of the thread is open"},
    {"box", playBox, "box: whether a message box is open, as \"Page.box open|closed\""},
    {"foreground", playForeground, "foreground: the foreground window, as \"Page.foreground ...\""},
    {"otherprogram", playOtherProgram, "otherprogram: another program starts and takes the foreground"},
    {"endsession", playEndSession,
     "endsession WPARAM LPARAM-HEX: WM_QUERYENDSESSION, then WM_ENDSESSION from another thread"},
    {"soak", playSoak, "soak SECONDS: the all-day benchmark's schedule"},
};

}  // namespace

void playEvent(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  for (const Verb& v : kVerbs) {
    if (verb == v.name) return v.play(verb, rest);
  }
  log("UNKNOWN-VERB " + line);  // a mistyped script fails its test
}

// One turn of the page script: its events, then the next turn.
void runTurn() {
  if (gPaused || gNextTurn >= gTurns.size()) return;
  const size_t turn = gNextTurn++;
  const bool quiet = gTurns[turn].size() == 1 && gTurns[turn][0].rfind("waitbox", 0) == 0;
  if (!quiet) log("Page.turn " + std::to_string(turn + 1));
  gNextDelay = 0;
  for (const std::string& event : gTurns[turn]) playEvent(event);
  // A modal loop's own turns were scheduled when it began.
  if (gTurns[turn][0].rfind("modal ", 0) != 0) nextTurnAfter(gNextDelay);
}

void loadScript() {
  std::stringstream lines(standin::readFile(standin::env(L"ZOLVA_STUB_SCRIPT")));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '+' && !gTurns.empty()) {
      gTurns.back().push_back(line.substr(1));
    } else {
      gTurns.push_back({line});
    }
  }
}

}  // namespace stub
