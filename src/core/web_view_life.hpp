#pragma once
// The life of the web view in the application window, as one state machine:
// every event that bears on it (a completion of the runtime, a failed
// process, a browser's end, a timer, work that reaches the window inside or
// outside the program's own loop, the question's answer, the window's
// close, the session's end) goes in, and the actions the Win32 layer is to
// carry out come out, in order. Nothing here calls Windows or reads a clock:
// every event brings its time.
//
// A web view is made in generations, each with the runtime's environment,
// controller and web view of its own; a generation is made, set up, live,
// dead while its browser ends, and at last released. At most one is being
// made at a time, and at most one is live. When the live one's browser
// exits, another is made in its place once the old browser's processes have
// ended; when the page crashes or hangs it is reloaded, or the user is asked.
//
// Work that runs a loop of its own (the question's message box) or must not
// start inside someone else's loop (an attempt to make a web view, which a
// Close chosen in a menu must be able to forestall and whose refusal may
// end in the notice's box) reaches the window as a posted message. It
// runs only when the program's own loop took that message; taken by another
// loop it is held, and posted again once the own loop has control, behind
// whatever that loop left in the queue.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "creation_retry.hpp"
#include "page_recovery.hpp"
#include "restart_budget.hpp"

namespace zolva {

// A generation's number: 1 for the first web view, then counting up.
using Generation = int;

// Where a generation is in its life.
enum class Stage {
  Making,     // its environment or controller is asked for
  SettingUp,  // its controller has come; the bridge, script, bounds and settings go on
  Live,       // the window's web view
  Dead,       // its browser exited, or making it failed: held until its browser has ended
  Released,   // let go
};

// Work that reaches the window as a posted message: a rebuild after a
// browser exit, the question, the next attempt after a failed one.
enum class Work { Rebuild, Ask, Retry };

enum class Timer {
  RetryPause,  // between a failed attempt and the next one
  ExitWait,    // for a dead browser's end before the rebuild goes on anyway
  Deadline,    // for the runtime's answer to a step of the making
};

// The question's answer, or none when it was withdrawn.
enum class Answer { Yes, No, Withdrawn };

// What the question is about: the page stopped responding (or keeps
// crashing), or a frame of it crashed.
enum class PageProblem { Hang, Frame };

struct LifeEvent {
  enum class Kind {
    Start,                 // the window exists: make the first web view
    EnvironmentRequested,  // the loader's call returned `code` (0: it will complete)
    EnvironmentCompleted,  // with `code`; `flag`: its environment reports its browser's end
    ControllerRequested,   // CreateCoreWebView2Controller returned `code`
    ControllerCompleted,   // with `code` (a success without a web view counts as E_POINTER)
    SetupFinished,         // `text`: the failure's line, empty when it went well
    AddressGiven,          // the start address is known: the live web view loads it
    ProcessFailed,         // `code`: the kind; `text`: the report's line
    BrowserExited,         // the generation's browser processes have all ended
    TimerFired,            // `timer`
    WorkArrived,           // `work` reached the window; `flag`: in the program's own loop
    OwnLoop,               // the program's own loop has control again
    QuestionAnswered,      // `answer`
    RuntimeUpdated,        // a newer runtime is installed, says `generation`'s environment; `text`: the line
    FocusWanted,           // the window was activated, or a mouse action on its frame ended
    Deactivated,           // the window lost the activation
    CloseAsked,            // WM_CLOSE
    SessionEnded,          // WM_ENDSESSION with wParam TRUE
    WindowDestroyed,       // WM_DESTROY
  };
  Kind kind = Kind::Start;
  uint64_t atMs = 0;  // a monotonic clock
  Generation generation = 0;
  uint32_t code = 0;
  bool flag = false;
  bool active = false;  // the window is the active window (SetupFinished, WorkArrived)
  std::string text;
  Timer timer = Timer::RetryPause;
  Work work = Work::Rebuild;
  Answer answer = Answer::Withdrawn;
};

struct LifeAction {
  enum class Kind {
    RequestEnvironment,  // call the loader for `generation`; then EnvironmentRequested
    RequestController,   // on `generation`'s environment; then ControllerRequested
    SetUp,               // attach the bridge and the failure handler, register the script,
                         // give the bounds, write the settings; then SetupFinished
    Navigate,            // the live web view loads the start address
    Reload,              // the live web view reloads its page
    Focus,               // the keyboard focus into the live web view
    Ask,                 // the question about `problem`, in a box owned by the window; then QuestionAnswered
    Withdraw,            // the open question's box closes unanswered
    Detach,              // the bridge lets `generation` go: nothing more is sent to it
    Close,               // `generation`'s controller is closed and its web view let go
    Release,             // `generation`'s objects are let go (its environment too)
    Post,                // `work` is posted to the window
    SetTimer,            // `timer` fires in `ms`
    KillTimer,           // `timer`
    DestroyWindow,       // the window is destroyed (the user's close, the session's end)
    WriteLine,           // `text` on standard error
    End,                 // the process ends with `status`; `notice`: after the missing-runtime notice
  };
  Kind kind = Kind::End;
  Generation generation = 0;
  Work work = Work::Rebuild;
  Timer timer = Timer::RetryPause;
  uint64_t ms = 0;
  std::string text;
  int status = 0;
  bool notice = false;
  PageProblem problem = PageProblem::Hang;
};

class WebViewLife {
 public:
  // Browser-process exits allowed within a minute; one more ends the program.
  static constexpr int kBrowserRestarts = 3;
  static constexpr uint64_t kBrowserRestartWindowMs = 60'000;
  // The longest wait for a dead browser's end before the rebuild goes on.
  static constexpr uint64_t kBrowserExitWaitMs = 5'000;
  // The longest wait for the runtime's answer to a step of the making; then
  // the step counts as timed out (ERROR_TIMEOUT).
  static constexpr uint64_t kStepDeadlineMs = 60'000;

  // The actions for one event, in the order they are to be carried out. An
  // action that runs a loop of its own (Ask) comes last: events that arrive
  // inside it are handled before the actions after it would be.
  [[nodiscard]] std::vector<LifeAction> handle(const LifeEvent& event);

  // What the state machine holds, for the Win32 layer's questions and the tests.
  std::optional<Generation> live() const { return live_; }
  std::optional<Generation> making() const;
  bool questionOpen() const { return question_ == Question::Open; }
  bool ended() const { return ended_; }
  const std::set<Work>& held() const { return held_; }
  Generation generations() const { return static_cast<Generation>(generations_.size()); }
  // A text that two machines share exactly when they are in the same state
  // (the tests' search visits each state once).
  std::string fingerprint() const;

 private:
  struct Gen {
    Stage stage = Stage::Making;
    bool reportsExit = false;  // its environment raises BrowserProcessExited
    bool exited = false;       // and has raised it
  };
  enum class Question { None, Due, Open };
  struct Creation {
    Generation generation;
    CreationRetry retry;
    std::optional<uint64_t> oldFailedAtMs;  // a rebuild: when the browser it replaces failed
    std::optional<RetryPlan> plan;          // between attempts: what the next one waits for
    Generation failed = 0;                  // the last failed attempt, held until the next one
    bool pauseOver = false;
    CreationStep step = CreationStep::Environment;  // the step waiting for its answer
  };

  Gen& gen(Generation g) { return generations_[static_cast<size_t>(g - 1)]; }
  const Gen& gen(Generation g) const { return generations_[static_cast<size_t>(g - 1)]; }
  bool known(Generation g) const { return g >= 1 && g <= generations(); }
  Generation newGeneration();

  void start(std::vector<LifeAction>& out);
  void attempt(std::vector<LifeAction>& out);
  // A failed attempt; `synchronous` when the loader's call refused at once,
  // `text` the line that says so when it is not the code's.
  void failed(CreationStep step, uint32_t code, uint64_t now, std::vector<LifeAction>& out, bool synchronous = false,
              std::string text = {});
  void nextAttemptIfDue(std::vector<LifeAction>& out);
  void retry(std::vector<LifeAction>& out);
  void setUp(const LifeEvent& e, std::vector<LifeAction>& out);
  void processFailed(const LifeEvent& e, std::vector<LifeAction>& out);
  void browserExited(Generation g, std::vector<LifeAction>& out);
  void replace(Generation g, uint64_t failedAtMs, std::vector<LifeAction>& out);
  void rebuildDue(std::vector<LifeAction>& out);
  void rebuild(const LifeEvent& e, std::vector<LifeAction>& out);
  void ask(std::vector<LifeAction>& out);
  void withdrawQuestion(std::vector<LifeAction>& out);
  void post(Work w, std::vector<LifeAction>& out);
  void releaseIfEnded(Generation g, std::vector<LifeAction>& out);
  void end(int status, std::string line, bool notice, std::vector<LifeAction>& out);

  std::vector<Gen> generations_;
  std::optional<Generation> live_;
  std::optional<Creation> creation_;
  // The dead generation a rebuild replaces, from its browser's failure until
  // it is released, and how far its replacement has come.
  enum class Rebuild { Waiting, Wanted, Begun };
  std::optional<Generation> dead_;
  uint64_t deadFailedAtMs_ = 0;
  Rebuild rebuild_ = Rebuild::Waiting;
  bool addressGiven_ = false;
  bool focusWanted_ = false;
  Question question_ = Question::None;
  PageProblem problem_ = PageProblem::Hang;  // what the question due or open is about
  std::set<Work> posted_;                    // on their way to the window
  std::set<Work> held_;                      // taken by another loop, for the own loop to post again
  bool ended_ = false;
  RestartBudget browserRestarts_{kBrowserRestarts, kBrowserRestartWindowMs};
  PageRecovery page_;
};

}  // namespace zolva
