#include "core/web_view_life.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>

namespace zolva {
namespace {

using A = LifeAction::Kind;
using E = LifeEvent::Kind;

LifeEvent ev(E kind) {
  LifeEvent e;
  e.kind = kind;
  return e;
}

constexpr uint32_t kPassing = 0x80080005;   // CO_E_SERVER_EXEC_FAILURE: tried again
constexpr uint32_t kStanding = 0x80004005;  // E_FAIL: ends the program
constexpr uint32_t kFolderInUse = 0x8007139F;

const char* workName(Work w) { return w == Work::Rebuild ? "rebuild" : w == Work::Ask ? "ask" : "retry"; }

// The runtime and the window around the state machine, as they behave:
// completions only for what was asked, reports only from web views that
// were set up, a browser's end only once, timers only when set, posted work
// in the order it was posted, the question's box open until it returns. It
// carries out the machine's actions, feeds back what Windows would answer at
// once, and checks every invariant as it goes; the first broken one is kept.
class World {
 public:
  World() { feed(ev(E::Start)); }

  // One step the runtime, the window or the user could take now.
  struct Choice {
    std::string name;
    std::function<void(World&)> take;
  };

  std::vector<Choice> choices() const {
    std::vector<Choice> c;
    if (ended_) return c;
    for (const auto& [g, r] : gens_) {
      if (r.envAsked && !r.envDone && !r.refused) {
        for (const auto& [name, code, reports] :
             {std::tuple{"ok", 0u, true}, std::tuple{"ok-old", 0u, false}, std::tuple{"passing", kPassing, false},
              std::tuple{"standing", kStanding, false}}) {
          c.push_back({"environment#" + std::to_string(g) + " " + name, [g, code, reports](World& w) {
                         w.gens_[g].envDone = true;
                         w.gens_[g].reportsExit = reports && code == 0;
                         w.gens_[g].environment = code == 0;
                         if (code) w.gens_[g].failed = true;
                         LifeEvent e = ev(E::EnvironmentCompleted);
                         e.generation = g;
                         e.code = code;
                         e.flag = reports;
                         w.feed(e);
                       }});
        }
      }
      if (r.controllerAsked && !r.controllerDone) {
        for (const auto& [name, code] :
             {std::pair{"ok", 0u}, std::pair{"passing", kPassing}, std::pair{"folder-in-use", kFolderInUse}}) {
          c.push_back({"controller#" + std::to_string(g) + " " + name, [g, code](World& w) {
                         w.gens_[g].controllerDone = true;
                         if (code) w.gens_[g].failed = true;
                         LifeEvent e = ev(E::ControllerCompleted);
                         e.generation = g;
                         e.code = code;
                         w.feed(e);
                       }});
        }
      }
      if (r.settingUp) {
        c.push_back({"setup#" + std::to_string(g) + " finished", [g](World& w) {
                       w.gens_[g].settingUp = false;
                       w.gens_[g].setUp = true;
                       LifeEvent e = ev(E::SetupFinished);
                       e.generation = g;
                       e.active = true;
                       w.feed(e);
                     }});
      }
      // The failure handler is attached during the setup: reports come from
      // then on, late ones from web views closed since included.
      if ((r.settingUp || r.setUp) && !r.released) {
        for (uint32_t kind : {0u, 1u, 2u, 3u}) {
          c.push_back({"report#" + std::to_string(g) + " kind " + std::to_string(kind), [g, kind](World& w) {
                         if (kind == 0) w.gens_[g].browserDown = true;
                         if (kind == 0 && w.life_.live() == g) w.liveExits_.push_back(w.now_);
                         LifeEvent e = ev(E::ProcessFailed);
                         e.generation = g;
                         e.code = kind;
                         e.text = "Web view process failed: kind " + std::to_string(kind);
                         w.feed(e);
                       }});
        }
      }
      // A browser ends after it failed, or before its failure is reported.
      if (r.reportsExit && !r.exited && (r.browserDown || r.failed || r.setUp)) {
        c.push_back({"browser-exited#" + std::to_string(g), [g](World& w) {
                       w.gens_[g].exited = true;
                       LifeEvent e = ev(E::BrowserExited);
                       e.generation = g;
                       w.feed(e);
                     }});
      }
    }
    for (const auto& [t, due] : timers_) {
      const char* name = t == Timer::RetryPause ? "retry-pause" : t == Timer::ExitWait ? "exit-wait" : "deadline";
      c.push_back({std::string("timer ") + name, [t, due](World& w) {
                     w.now_ = std::max(w.now_, due);
                     w.timers_.erase(t);
                     // The step that had no answer is given up: a late answer
                     // may still come, for nothing.
                     if (t == Timer::Deadline) {
                       if (const auto g = w.life_.making()) w.gens_[*g].failed = true;
                     }
                     LifeEvent e = ev(E::TimerFired);
                     e.timer = t;
                     w.feed(e);
                   }});
    }
    if (!queue_.empty()) {
      const bool own = !inOtherLoop_ && box_ == Box::Closed;
      c.push_back(
          {std::string(workName(queue_.front())) + " arrives" + (own ? "" : " in another loop"), [own](World& w) {
             LifeEvent e = ev(E::WorkArrived);
             e.work = w.queue_.front();
             w.queue_.pop_front();
             e.flag = own;
             e.active = true;
             if (!own) w.held_.insert(e.work);
             w.feed(e);
           }});
    }
    if (!inOtherLoop_) {
      c.push_back({"another loop begins", [](World& w) { w.inOtherLoop_ = true; }});
    } else {
      c.push_back({"another loop ends", [](World& w) {
                     w.inOtherLoop_ = false;
                     if (w.box_ == Box::Closed) w.ownLoop();
                   }});
    }
    if (box_ == Box::Open) {
      for (const Answer a : {Answer::Yes, Answer::No}) {
        c.push_back({a == Answer::Yes ? "answer yes" : "answer no", [a](World& w) { w.boxReturns(a); }});
      }
    } else if (box_ == Box::Withdrawn) {
      c.push_back({"box closes", [](World& w) { w.boxReturns(Answer::Withdrawn); }});
    }
    if (!addressGiven_) {
      c.push_back({"address given", [](World& w) {
                     w.addressGiven_ = true;
                     w.feed(ev(E::AddressGiven));
                   }});
    }
    // A newer runtime is installed: every environment still held hears it
    // (a predecessor still ending, a failed attempt's kept for its browser's
    // end), and one line says so at most.
    c.push_back({"a newer runtime is installed", [](World& w) {
                   const size_t before = w.lines_.size();
                   for (const auto& [g, r] : w.gens_) {
                     if (!r.environment || r.released) continue;
                     LifeEvent e = ev(E::RuntimeUpdated);
                     e.generation = g;
                     e.text =
                         "A new WebView2 Runtime version is available: 2 (running 1); it is used from the next start";
                     w.feed(e);
                   }
                   if (w.lines_.size() > before + 1) w.violated("a runtime update said more than once");
                 }});
    // From then on the loader refuses every call at once (ERROR_INVALID_STATE).
    if (!refusing_) c.push_back({"the loader starts refusing", [](World& w) { w.refusing_ = true; }});
    c.push_back({"window activated", [](World& w) { w.feed(ev(E::FocusWanted)); }});
    c.push_back({"another program activated", [](World& w) { w.feed(ev(E::Deactivated)); }});
    c.push_back({"close", [](World& w) { w.feed(ev(E::CloseAsked)); }});
    c.push_back({"session ends", [](World& w) { w.feed(ev(E::SessionEnded)); }});
    return c;
  }

  void take(const Choice& c, uint64_t stepMs) {
    now_ += stepMs;
    last_ = std::make_shared<const Step>(Step{c.name, last_});
    c.take(*this);
  }

  const std::string& broken() const { return broken_; }
  std::string trace() const {
    std::string t;
    std::vector<const std::string*> steps;
    for (const Step* s = last_.get(); s; s = s->before.get()) steps.push_back(&s->name);
    for (size_t i = 0; i < steps.size(); ++i) {
      t += "  " + std::to_string(i + 1) + ". " + *steps[steps.size() - 1 - i] + "\n";
    }
    return t;
  }
  const WebViewLife& life() const { return life_; }
  bool ended() const { return ended_; }
  int status() const { return status_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string fingerprint() const {
    std::string f = life_.fingerprint() + '#';
    const auto flag = [&](bool b) { f += b ? '1' : '0'; };
    for (const auto& [g, r] : gens_) {
      f += std::to_string(g);
      for (const bool b :
           {r.envAsked, r.envDone, r.controllerAsked, r.controllerDone, r.settingUp, r.setUp, r.reportsExit, r.exited,
            r.browserDown, r.failed, r.refused, r.closed, r.released, r.detached}) {
        flag(b);
      }
      f += ';';
    }
    for (const auto& [t, due] : timers_)
      f += std::to_string(static_cast<int>(t)) + '@' + std::to_string(due - now_) + ';';
    for (const Work w : queue_) f += 'q' + std::to_string(static_cast<int>(w));
    for (const Work w : held_) f += 'h' + std::to_string(static_cast<int>(w));
    for (const bool b : {inOtherLoop_, addressGiven_, refusing_, ended_, gone_}) flag(b);
    f += std::to_string(static_cast<int>(box_)) + ',' + std::to_string(liveExits_.size());
    return f;
  }

 private:
  struct Runtime {
    bool envAsked = false, envDone = false, controllerAsked = false, controllerDone = false;
    bool settingUp = false, setUp = false, reportsExit = false, exited = false, browserDown = false;
    bool failed = false, refused = false, closed = false, released = false, detached = false;
    bool environment = false;  // its environment object was handed over
  };
  enum class Box { Closed, Open, Withdrawn };

  void violated(const std::string& what) {
    if (broken_.empty()) broken_ = what;
  }

  // Calls on the runtime's objects of `g`: only while it lives, and only once
  // it has been set up where the call needs a finished web view.
  void runtimeCall(const char* what, Generation g, bool needsSetup) {
    const Runtime& r = gens_[g];
    if (r.closed || r.released || r.browserDown || r.failed) {
      violated(std::string("no runtime call on a dead or closed generation: ") + what + " on #" + std::to_string(g));
    }
    if (needsSetup && !r.setUp) {
      violated(std::string("a web view is live only once set up: ") + what + " on #" + std::to_string(g));
    }
    if (gone_) violated(std::string("nothing starts after the window has gone: ") + what);
  }

  void feed(LifeEvent e) {
    e.atMs = now_;
    const std::set<Work> heldBefore = held_;
    const bool ownLoopEvent = e.kind == E::OwnLoop;
    const std::vector<LifeAction> actions = life_.handle(e);
    if (ended_ && !actions.empty()) violated("nothing happens after the end");
    for (size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].kind == A::Ask && i + 1 != actions.size()) violated("a loop of its own comes last: Ask");
      perform(actions[i]);
    }
    if (ownLoopEvent) {
      // Nothing held is lost: posted again, or pointless by now.
      if (!life_.held().empty()) violated("held work stays held after the own loop took control");
      for (const Work w : heldBefore) {
        const bool again = std::find(queue_.begin(), queue_.end(), w) != queue_.end();
        if (!again && !ended_) violated("held work neither posted again nor done");
      }
      held_.clear();
    }
    checkState();
  }

  void ownLoop() { feed(ev(E::OwnLoop)); }

  void boxReturns(Answer a) {
    box_ = Box::Closed;
    LifeEvent e = ev(E::QuestionAnswered);
    e.answer = a;
    feed(e);
    if (!inOtherLoop_) ownLoop();
  }

  void perform(const LifeAction& a) {
    const Generation g = a.generation;
    switch (a.kind) {
      case A::RequestEnvironment: {
        for (const auto& [other, r] : gens_) {
          if (r.envAsked && !r.failed && !r.browserDown && !r.setUp && other != g) {
            violated("one creation at a time: #" + std::to_string(g) + " while #" + std::to_string(other));
          }
          if (r.setUp && !r.browserDown && !r.closed && !r.released) {
            violated("a new web view while #" + std::to_string(other) + " lives");
          }
        }
        if (gone_) violated("nothing starts after the window has gone");
        // Its refusal may end in the notice's box: never inside another loop.
        if (inOtherLoop_ || box_ != Box::Closed) violated("a web view made inside another loop: #" + std::to_string(g));
        gens_[g].envAsked = true;
        gens_[g].failed = gens_[g].refused = refusing_;
        LifeEvent e = ev(E::EnvironmentRequested);
        e.generation = g;
        e.code = refusing_ ? kFolderInUse : 0;
        feed(e);
        break;
      }
      case A::RequestController:
        runtimeCall("RequestController", g, false);
        gens_[g].controllerAsked = true;
        {
          LifeEvent e = ev(E::ControllerRequested);
          e.generation = g;
          feed(e);
        }
        break;
      case A::SetUp:
        runtimeCall("SetUp", g, false);
        if (!gens_[g].controllerDone) violated("set up before its controller came");
        gens_[g].settingUp = true;
        break;
      case A::Navigate:
      case A::Reload:
      case A::Focus:
        runtimeCall(a.kind == A::Navigate ? "Navigate" : a.kind == A::Reload ? "Reload" : "Focus", g, true);
        if (life_.live() != g) violated("only the live web view is told to load or take the focus");
        break;
      case A::Ask:
        runtimeCall("Ask", g, true);
        if (box_ != Box::Closed) violated("at most one question");
        if (life_.live() != g) violated("no question without a live web view");
        box_ = Box::Open;
        break;
      case A::Withdraw:
        if (box_ != Box::Open) violated("withdrawn without an open question");
        box_ = Box::Withdrawn;
        break;
      case A::Detach:
        gens_[g].detached = true;
        break;
      case A::Close:
        if (life_.live() == g) violated("the live web view closed");
        gens_[g].closed = true;
        break;
      case A::Release:
        if (life_.live() == g) violated("the live web view let go");
        if (gens_[g].released) violated("let go twice: #" + std::to_string(g));
        gens_[g].released = true;
        break;
      case A::Post:
        queue_.push_back(a.work);
        break;
      case A::SetTimer:
        timers_[a.timer] = now_ + a.ms;
        break;
      case A::KillTimer:
        timers_.erase(a.timer);
        break;
      case A::DestroyWindow:
        if (gone_) violated("the window destroyed twice");
        gone_ = true;
        feed(ev(E::WindowDestroyed));
        break;
      case A::WriteLine:
        checkLine(a.text);
        lines_.push_back(a.text);
        break;
      case A::End:
        ended_ = true;
        status_ = a.status;
        checkEnd(a);
        break;
    }
  }

  // The README's lines, and no others.
  // A failed attempt's line, as the README gives it.
  static bool creationLine(const std::string& text) {
    const auto hexTail = [&](const std::string& prefix) {
      return text.rfind(prefix, 0) == 0 && text.size() == prefix.size() + 8;
    };
    return hexTail("Creating environment failed with ") || hexTail("Creating controller failed with ") ||
           hexTail("Result: ") || text == "Creating environment: no answer after 60 s" ||
           text == "Creating controller: no answer after 60 s";
  }

  void checkLine(const std::string& text) {
    if (text.rfind("Web view process failed: kind ", 0) == 0 || creationLine(text) ||
        text.rfind("A new WebView2 Runtime version is available: ", 0) == 0) {
      return;
    }
    violated("a line the README does not promise: " + text);
  }

  void checkEnd(const LifeAction& a) {
    if (a.status == 0) {
      if (!a.notice && !gone_) violated("status 0 without the window's close or the notice");
      return;
    }
    if (gone_) violated("after the window's close or the session's end the end comes with status 0");
    if (a.status != 1) violated("an exit status the README does not promise: " + std::to_string(a.status));
    if (a.text == "Browser process keeps failing") {
      // Only the live web view's reports count toward the restart budget.
      size_t recent = 0;
      for (const uint64_t t : liveExits_) recent += now_ - t < WebViewLife::kBrowserRestartWindowMs;
      if (recent <= static_cast<size_t>(WebViewLife::kBrowserRestarts)) {
        violated("the restart budget counted a report that was not the live web view's");
      }
      return;
    }
    if (!creationLine(a.text) || a.text.rfind("Result: ", 0) == 0) {
      violated("a fatal line the README does not promise: " + a.text);
    }
  }

  void checkState() {
    if (const auto live = life_.live()) {
      if (!gens_[*live].setUp) violated("live before its setup finished: #" + std::to_string(*live));
    }
    if (life_.questionOpen() && !life_.live()) violated("a question open without a live web view");
    if (gone_ && !ended_) violated("the window gone and the process not ending");
  }

  WebViewLife life_;
  std::map<Generation, Runtime> gens_;
  std::map<Timer, uint64_t> timers_;
  std::deque<Work> queue_;
  std::set<Work> held_;
  std::vector<uint64_t> liveExits_;
  std::vector<std::string> lines_;
  // The steps taken, the last first: shared between copies, so that copying
  // a world for each branch of the search costs no copy of its past.
  struct Step {
    std::string name;
    std::shared_ptr<const Step> before;
  };
  std::shared_ptr<const Step> last_;
  uint64_t now_ = 0;
  bool inOtherLoop_ = false;
  Box box_ = Box::Closed;
  bool addressGiven_ = false;
  bool refusing_ = false;
  bool ended_ = false;
  bool gone_ = false;
  int status_ = -1;
  std::string broken_;
};

// Every sequence of up to `depth` steps, each state visited once; the first
// broken invariant comes back with the steps that led to it.
struct SearchResult {
  size_t states = 0;
  std::string failure;
};

SearchResult searchAll(int depth, Generation maxGenerations) {
  SearchResult result;
  // For each state, the most steps left with which it was visited: one seen
  // with as many or more left has had every continuation tried.
  std::unordered_map<std::string, int> seen;
  std::function<void(const World&, int)> visit = [&](const World& w, int left) {
    if (!result.failure.empty()) return;
    if (!w.broken().empty()) {
      result.failure = w.broken() + "\nafter:\n" + w.trace();
      return;
    }
    if (left == 0 || w.life().generations() > maxGenerations) return;
    int& best = seen.try_emplace(w.fingerprint(), -1).first->second;
    if (best >= left) return;
    best = left;
    ++result.states;
    for (const World::Choice& c : w.choices()) {
      World next = w;
      next.take(c, 700);
      visit(next, left - 1);
    }
  };
  visit(World(), depth);
  return result;
}

// From the start, through the first web view's making, on to browser exits,
// rebuilds, reports, loops, the question and the close: every order.
TEST(WebViewLife, EveryOrderOfFourteenEventsKeepsEveryInvariant) {
  const SearchResult r = searchAll(14, 3);
  EXPECT_EQ(r.failure, "");
  EXPECT_GT(r.states, 100000u);
}

TEST(WebViewLife, LongRandomWalksKeepEveryInvariant) {
  std::mt19937_64 random(20270104);
  size_t events = 0;
  for (int walk = 0; walk < 3000 && !HasFailure(); ++walk) {
    World w;
    for (int step = 0; step < 500 && w.broken().empty(); ++step) {
      const std::vector<World::Choice> c = w.choices();
      if (c.empty()) break;
      // What ends the program is rare, so that walks live long.
      const World::Choice& pick = c[random() % c.size()];
      const bool ends = pick.name == "close" || pick.name == "session ends" ||
                        pick.name.find("standing") != std::string::npos ||
                        pick.name.find("folder-in-use") != std::string::npos;
      if (ends && random() % 100) continue;
      w.take(pick, 10 + random() % 8000);
      ++events;
    }
    ASSERT_EQ(w.broken(), "") << "walk " << walk << " after:\n" << w.trace();
  }
  EXPECT_GT(events, 50000u);
}

// Plain stories, each checking what the machine says against the README.
class Story : public testing::Test {
 protected:
  std::vector<LifeAction> feed(LifeEvent e) {
    e.atMs = now += 100;
    return life.handle(e);
  }
  static LifeEvent event(E kind, Generation g = 0, uint32_t code = 0, bool flag = false) {
    LifeEvent e = ev(kind);
    e.generation = g;
    e.code = code;
    e.flag = flag;
    e.active = true;
    return e;
  }
  static std::vector<A> kinds(const std::vector<LifeAction>& actions) {
    std::vector<A> k;
    for (const LifeAction& a : actions) k.push_back(a.kind);
    return k;
  }
  // The first web view made and live, with an environment that reports its
  // browser's end (or not).
  void makeFirst(bool reportsExit = true) {
    (void)feed(event(E::Start));
    (void)feed(event(E::EnvironmentRequested, 1));
    (void)feed(event(E::EnvironmentCompleted, 1, 0, reportsExit));
    (void)feed(event(E::ControllerRequested, 1));
    (void)feed(event(E::ControllerCompleted, 1));
    (void)feed(event(E::SetupFinished, 1));
    (void)feed(event(E::AddressGiven));
  }
  LifeEvent report(Generation g, uint32_t kind) {
    LifeEvent e = event(E::ProcessFailed, g, kind);
    e.text = "Web view process failed: kind " + std::to_string(kind);
    return e;
  }
  LifeEvent arrives(Work w, bool ownLoop) {
    LifeEvent e = event(E::WorkArrived, 0, 0, ownLoop);
    e.work = w;
    return e;
  }
  WebViewLife life;
  uint64_t now = 0;
};

TEST_F(Story, ARefusedLoaderCallShowsTheNotice) {
  (void)feed(event(E::Start));
  LifeEvent refused = event(E::EnvironmentRequested, 1, 0x80070002);
  const auto out = feed(refused);
  ASSERT_EQ(kinds(out), (std::vector<A>{A::WriteLine, A::End}));
  EXPECT_EQ(out[0].text, "Result: 80070002");
  EXPECT_TRUE(out[1].notice);
  EXPECT_EQ(out[1].status, 0);
}

// Any other refusal of the loader's call is tried again, from a new
// environment; the notice only when that fails too.
TEST_F(Story, ARefusalOfTheLoadersCallIsTriedAgainBeforeTheNotice) {
  (void)feed(event(E::Start));
  auto out = feed(event(E::EnvironmentRequested, 1, 0x8007139F));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::KillTimer, A::WriteLine, A::SetTimer}));
  EXPECT_EQ(out[1].text, "Result: 8007139f");
  // The pause ends inside a drag of the window: the attempt, which may end
  // in the notice's box, waits for the program's own loop.
  out = feed(event(E::TimerFired));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::KillTimer, A::Post}));
  EXPECT_EQ(out[1].work, Work::Retry);
  EXPECT_TRUE(feed(arrives(Work::Retry, false)).empty());
  EXPECT_EQ(kinds(feed(event(E::OwnLoop))), (std::vector<A>{A::Post}));
  EXPECT_EQ(kinds(feed(arrives(Work::Retry, true))), (std::vector<A>{A::Release, A::SetTimer, A::RequestEnvironment}));
  (void)feed(event(E::EnvironmentRequested, 2, 0x8007139F));
  (void)feed(event(E::TimerFired));
  (void)feed(arrives(Work::Retry, true));
  out = feed(event(E::EnvironmentRequested, 3, 0x8007139F));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::KillTimer, A::WriteLine, A::End}));
  EXPECT_TRUE(out[2].notice);
  EXPECT_EQ(out[2].status, 0);
}

// A step the runtime never answers has a deadline: one line that names it,
// then it counts as timed out and is tried again; its late answer is for
// nothing.
TEST_F(Story, AStepWithNoAnswerIsGivenUpAfterAMinute) {
  (void)feed(event(E::Start));
  LifeEvent deadline = event(E::TimerFired);
  deadline.timer = Timer::Deadline;
  auto out = feed(deadline);
  ASSERT_EQ(kinds(out), (std::vector<A>{A::KillTimer, A::WriteLine, A::SetTimer}));
  EXPECT_EQ(out[1].text, "Creating environment: no answer after 60 s");
  EXPECT_EQ(kinds(feed(event(E::TimerFired))), (std::vector<A>{A::KillTimer, A::Post}));
  EXPECT_EQ(kinds(feed(arrives(Work::Retry, true))), (std::vector<A>{A::Release, A::SetTimer, A::RequestEnvironment}));
  EXPECT_TRUE(feed(event(E::EnvironmentCompleted, 1, 0, true)).empty());  // the first, late
  EXPECT_EQ(kinds(feed(event(E::EnvironmentCompleted, 2, 0, true))),
            (std::vector<A>{A::SetTimer, A::RequestController}));
  out = feed(deadline);
  ASSERT_EQ(kinds(out), (std::vector<A>{A::KillTimer, A::WriteLine, A::SetTimer}));
  EXPECT_EQ(out[1].text, "Creating controller: no answer after 60 s");
}

TEST_F(Story, ASetupFailureEndsWithItsLine) {
  (void)feed(event(E::Start));
  (void)feed(event(E::EnvironmentCompleted, 1, 0, true));
  (void)feed(event(E::ControllerCompleted, 1));
  LifeEvent failed = event(E::SetupFinished, 1);
  failed.text = "ICoreWebView2::get_Settings failed with 80004005";
  const auto out = feed(failed);
  ASSERT_EQ(kinds(out), (std::vector<A>{A::End}));
  EXPECT_EQ(out[0].status, 1);
  EXPECT_EQ(out[0].text, failed.text);
}

// A report for a generation still being set up (its controller completed
// inside another loop) kills it: its setup stops, it never becomes live, and
// one more creation follows, counted nowhere.
TEST_F(Story, ABrowserLostDuringTheSetupLeadsToOneMoreCreation) {
  (void)feed(event(E::Start));
  (void)feed(event(E::EnvironmentCompleted, 1, 0, true));
  EXPECT_EQ(kinds(feed(event(E::ControllerCompleted, 1))), (std::vector<A>{A::KillTimer, A::SetUp}));
  EXPECT_EQ(kinds(feed(report(1, 0))), (std::vector<A>{A::WriteLine, A::Detach, A::SetTimer}));
  EXPECT_TRUE(feed(event(E::SetupFinished, 1)).empty());
  EXPECT_FALSE(life.live());
  EXPECT_EQ(kinds(feed(event(E::BrowserExited, 1))), (std::vector<A>{A::KillTimer, A::Post}));
  // Held by another loop, then posted again once the own loop has control.
  EXPECT_TRUE(feed(arrives(Work::Rebuild, false)).empty());
  EXPECT_EQ(kinds(feed(event(E::OwnLoop))), (std::vector<A>{A::Post}));
  EXPECT_EQ(kinds(feed(arrives(Work::Rebuild, true))),
            (std::vector<A>{A::KillTimer, A::Close, A::Release, A::SetTimer, A::RequestEnvironment}));
  EXPECT_EQ(life.making(), 2);
}

// A browser exit or a renderer exit while the question is open withdraws it.
TEST_F(Story, ACrashWithTheQuestionOpenWithdrawsIt) {
  for (const uint32_t kind : {0u, 1u}) {
    SCOPED_TRACE(kind);
    life = WebViewLife();
    makeFirst();
    EXPECT_EQ(kinds(feed(report(1, 2))), (std::vector<A>{A::WriteLine, A::Post}));
    EXPECT_EQ(kinds(feed(arrives(Work::Ask, true))), (std::vector<A>{A::Ask}));
    const auto out = kinds(feed(report(1, kind)));
    EXPECT_EQ(out[1], A::Withdraw);
    if (kind == 0) {
      EXPECT_EQ(out[2], A::Detach);
    }
    if (kind == 1) {
      EXPECT_EQ(out.back(), A::Reload);  // counted as before: the first of three
    }
    LifeEvent withdrawn = event(E::QuestionAnswered);
    withdrawn.answer = Answer::Withdrawn;
    EXPECT_TRUE(feed(withdrawn).empty());
  }
}

// A crashed frame is asked about in its own text, and never reloaded unasked.
TEST_F(Story, ACrashedFrameIsAskedAboutAndNeverReloadedUnasked) {
  makeFirst();
  EXPECT_EQ(kinds(feed(report(1, 3))), (std::vector<A>{A::WriteLine, A::Post}));
  const auto out = feed(arrives(Work::Ask, true));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::Ask}));
  EXPECT_EQ(out[0].problem, PageProblem::Frame);
  LifeEvent no = event(E::QuestionAnswered);
  no.answer = Answer::No;
  EXPECT_TRUE(feed(no).empty());
  EXPECT_EQ(kinds(feed(report(1, 3))), (std::vector<A>{A::WriteLine}));  // the minute of quiet
}

// A No holds for the page it was about: a reload or a new web view ends it.
TEST_F(Story, ANoHoldsOnlyForItsPage) {
  makeFirst(false);
  (void)feed(report(1, 2));
  (void)feed(arrives(Work::Ask, true));
  LifeEvent no = event(E::QuestionAnswered);
  no.answer = Answer::No;
  (void)feed(no);
  EXPECT_EQ(kinds(feed(report(1, 2))), (std::vector<A>{A::WriteLine}));  // the same page: a minute of quiet
  // The browser exits; the new web view hangs: asked at once.
  EXPECT_EQ(kinds(feed(report(1, 0))), (std::vector<A>{A::WriteLine, A::Detach, A::Post}));
  (void)feed(arrives(Work::Rebuild, true));
  (void)feed(event(E::EnvironmentCompleted, 2, 0, false));
  (void)feed(event(E::ControllerCompleted, 2));
  EXPECT_EQ(kinds(feed(event(E::SetupFinished, 2))), (std::vector<A>{A::Focus, A::Navigate}));
  EXPECT_EQ(kinds(feed(report(2, 2))), (std::vector<A>{A::WriteLine, A::Post}));
}

// The fourth exit of the live browser within a minute ends the program; a
// closed predecessor's late reports count toward nothing.
TEST_F(Story, OnlyTheLiveWebViewsExitsCount) {
  makeFirst(false);
  Generation g = 1;
  for (int exit = 1; exit <= 3; ++exit) {
    (void)feed(report(g, 0));
    (void)feed(report(g, 0));  // late, from a web view closed already
    (void)feed(arrives(Work::Rebuild, true));
    ++g;
    (void)feed(event(E::EnvironmentCompleted, g, 0, false));
    (void)feed(event(E::ControllerCompleted, g));
    (void)feed(event(E::SetupFinished, g));
    ASSERT_EQ(life.live(), g);
  }
  const auto out = feed(report(g, 0));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::WriteLine, A::End}));
  EXPECT_EQ(out[1].status, 1);
  EXPECT_EQ(out[1].text, "Browser process keeps failing");
}

TEST_F(Story, AfterTheCloseNothingStarts) {
  makeFirst();
  (void)feed(report(1, 0));
  EXPECT_EQ(kinds(feed(event(E::CloseAsked))), (std::vector<A>{A::DestroyWindow}));
  const auto out = feed(event(E::WindowDestroyed));
  ASSERT_EQ(kinds(out), (std::vector<A>{A::End}));
  EXPECT_EQ(out[0].status, 0);
  EXPECT_TRUE(feed(event(E::BrowserExited, 1)).empty());
  EXPECT_TRUE(feed(arrives(Work::Rebuild, true)).empty());
}

}  // namespace
}  // namespace zolva
