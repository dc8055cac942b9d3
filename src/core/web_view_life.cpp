#include "web_view_life.hpp"

#include <utility>

#include "diagnostics.hpp"

namespace zolva {

namespace {

using A = LifeAction::Kind;
using E = LifeEvent::Kind;

bool failedCode(uint32_t code) { return (code & 0x80000000u) != 0; }

LifeAction action(A kind, Generation g = 0) {
  LifeAction a;
  a.kind = kind;
  a.generation = g;
  return a;
}

LifeAction line(std::string text) {
  LifeAction a = action(A::WriteLine);
  a.text = std::move(text);
  return a;
}

LifeAction timer(A kind, Timer t, uint64_t ms = 0) {
  LifeAction a = action(kind);
  a.timer = t;
  a.ms = ms;
  return a;
}

// Process-failure kinds, as the runtime numbers them.
constexpr uint32_t kBrowserExited = 0;
constexpr uint32_t kRendererExited = 1;
constexpr uint32_t kRendererUnresponsive = 2;
constexpr uint32_t kFrameRendererExited = 3;

}  // namespace

std::optional<Generation> WebViewLife::making() const {
  if (creation_ && !creation_->plan) return creation_->generation;
  return std::nullopt;
}

Generation WebViewLife::newGeneration() {
  generations_.push_back(Gen{});
  return generations();
}

std::vector<LifeAction> WebViewLife::handle(const LifeEvent& e) {
  std::vector<LifeAction> out;
  // Once the process is to end (the window's destruction ends it too),
  // nothing starts.
  if (ended_) return out;
  switch (e.kind) {
    case E::Start:
      if (generations_.empty()) start(out);
      break;
    case E::EnvironmentRequested:
      if (!creation_ || creation_->plan || e.generation != creation_->generation || e.code == 0) break;
      if (!e.text.empty() || e.code == kNoRuntime) {
        // The loader can't be had, or finds no runtime: the notice says so.
        out.push_back(line(e.text.empty() ? "Result: " + hex08(e.code) : e.text));
        end(0, {}, true, out);
      } else {
        // Refused at once for another reason: tried again, and the notice
        // when that fails too.
        failed(CreationStep::Environment, e.code, e.atMs, out, true, "Result: " + hex08(e.code));
      }
      break;
    case E::EnvironmentCompleted:
      if (!creation_ || creation_->plan || e.generation != creation_->generation ||
          gen(e.generation).stage != Stage::Making) {
        break;
      }
      gen(e.generation).reportsExit = !failedCode(e.code) && e.flag;
      if (failedCode(e.code)) {
        failed(CreationStep::Environment, e.code, e.atMs, out);
      } else {
        creation_->step = CreationStep::Controller;
        out.push_back(timer(A::SetTimer, Timer::Deadline, kStepDeadlineMs));
        out.push_back(action(A::RequestController, e.generation));
      }
      break;
    case E::ControllerRequested:
    case E::ControllerCompleted:
      if (!creation_ || creation_->plan || e.generation != creation_->generation ||
          gen(e.generation).stage != Stage::Making) {
        break;
      }
      if (failedCode(e.code)) {
        failed(CreationStep::Controller, e.code, e.atMs, out);
      } else if (e.kind == E::ControllerCompleted) {
        gen(e.generation).stage = Stage::SettingUp;
        out.push_back(timer(A::KillTimer, Timer::Deadline));
        out.push_back(action(A::SetUp, e.generation));
      }
      break;
    case E::SetupFinished:
      setUp(e, out);
      break;
    case E::AddressGiven:
      addressGiven_ = true;
      if (live_) out.push_back(action(A::Navigate, *live_));
      break;
    case E::ProcessFailed:
      processFailed(e, out);
      break;
    case E::BrowserExited:
      if (known(e.generation)) browserExited(e.generation, out);
      break;
    case E::TimerFired:
      if (e.timer == Timer::Deadline) {
        // No answer: the step counts as timed out, and its late answer, if
        // one comes, is for a generation given up.
        if (creation_ && !creation_->plan && gen(creation_->generation).stage == Stage::Making) {
          const CreationStep step = creation_->step;
          failed(step, kRuntimeTimedOut, e.atMs, out, false,
                 std::string(step == CreationStep::Environment ? "Creating environment" : "Creating controller") +
                     ": no answer after 60 s");
        }
      } else if (e.timer == Timer::ExitWait) {
        if (dead_ && rebuild_ == Rebuild::Waiting) rebuildDue(out);
      } else if (creation_ && creation_->plan) {
        RetryPlan& plan = *creation_->plan;
        if (!creation_->pauseOver && plan.awaits != RetryAwaits::Nothing && e.atMs < plan.notAfterMs) {
          // The pause is over; what the attempt waits for may still come.
          out.push_back(timer(A::SetTimer, Timer::RetryPause, plan.notAfterMs - e.atMs));
        } else {
          plan.awaits = RetryAwaits::Nothing;  // waited long enough
        }
        creation_->pauseOver = true;
        nextAttemptIfDue(out);
      }
      break;
    case E::WorkArrived:
      if (!posted_.erase(e.work)) break;  // not sent, or sent already and handled
      if (!e.flag) {
        held_.insert(e.work);
      } else if (e.work == Work::Rebuild) {
        rebuild(e, out);
      } else if (e.work == Work::Retry) {
        retry(out);
      } else {
        ask(out);
      }
      break;
    case E::OwnLoop:
      for (const Work w : std::set<Work>(std::move(held_))) post(w, out);
      held_.clear();
      break;
    case E::QuestionAnswered:
      if (question_ != Question::Open) break;
      question_ = Question::None;
      if (e.answer == Answer::Withdrawn) {
        page_.withdrawn();
      } else {
        page_.answered(e.answer == Answer::Yes, e.atMs);
        if (e.answer == Answer::Yes && live_) {
          out.push_back(action(A::Reload, *live_));
          page_.newPage();
        }
      }
      break;
    case E::RuntimeUpdated:
      // Every environment still held hears it; the one of the web view that
      // is live, or being made, says so. Nothing else changes: the page may
      // hold unsaved work, and the next start uses the new runtime anyway.
      if (known(e.generation) && (gen(e.generation).stage == Stage::Live || gen(e.generation).stage == Stage::Making ||
                                  gen(e.generation).stage == Stage::SettingUp)) {
        out.push_back(line(e.text));
      }
      break;
    case E::FocusWanted:
      if (live_) {
        out.push_back(action(A::Focus, *live_));
      } else {
        focusWanted_ = true;
      }
      break;
    case E::Deactivated:
      focusWanted_ = false;
      break;
    case E::CloseAsked:
    case E::SessionEnded:
      out.push_back(action(A::DestroyWindow));
      break;
    case E::WindowDestroyed:
      // No web view is live from now on, and nothing starts: the program ends
      // as after the user's close.
      live_.reset();
      question_ = Question::None;  // its box goes with the window
      end(0, {}, false, out);
      break;
  }
  return out;
}

void WebViewLife::start(std::vector<LifeAction>& out) {
  creation_ = Creation{newGeneration(), CreationRetry{}, std::nullopt, std::nullopt, 0, false};
  attempt(out);
}

void WebViewLife::attempt(std::vector<LifeAction>& out) {
  creation_->step = CreationStep::Environment;
  out.push_back(timer(A::SetTimer, Timer::Deadline, kStepDeadlineMs));
  out.push_back(action(A::RequestEnvironment, creation_->generation));
}

void WebViewLife::failed(CreationStep step, uint32_t code, uint64_t now, std::vector<LifeAction>& out, bool synchronous,
                         std::string text) {
  const Generation g = creation_->generation;
  if (text.empty()) {
    text = std::string(step == CreationStep::Environment ? "Creating environment failed with "
                                                         : "Creating controller failed with ") +
           hex08(code);
  }
  const CreationFailure failure{
      .step = step,
      .code = code,
      .atMs = now,
      .oldBrowserEnding = dead_ && gen(*dead_).reportsExit && !gen(*dead_).exited,
      .failedBrowserReportsEnd = gen(g).reportsExit,
      .synchronous = synchronous,
  };
  const std::optional<RetryPlan> plan = creation_->retry.retryAfter(failure);
  gen(g).stage = Stage::Dead;
  out.push_back(timer(A::KillTimer, Timer::Deadline));
  if (!plan) {
    if (synchronous || code == kAborted) {
      // The notice after a refusal that stands; nothing more once the
      // window is gone.
      out.push_back(line(text));
      end(0, {}, synchronous, out);
    } else {
      end(1, text, false, out);
    }
    return;
  }
  out.push_back(line(text));
  // Its environment stays referenced until the next attempt, so that its
  // browser's end can still be heard.
  creation_->failed = g;
  creation_->plan = plan;
  creation_->pauseOver = false;
  out.push_back(timer(A::SetTimer, Timer::RetryPause, plan->notBeforeMs > now ? plan->notBeforeMs - now : 0));
}

// The pause is over and what the plan waits for has come (or nothing is
// awaited): the next attempt is due, and starts from a new environment.
void WebViewLife::nextAttemptIfDue(std::vector<LifeAction>& out) {
  if (!creation_ || !creation_->plan || !creation_->pauseOver) return;
  const RetryPlan& plan = *creation_->plan;
  const bool awaited = plan.awaits == RetryAwaits::Nothing ||
                       (plan.awaits == RetryAwaits::OldBrowserEnd && (!dead_ || gen(*dead_).exited)) ||
                       (plan.awaits == RetryAwaits::FailedBrowserEnd && gen(creation_->failed).exited);
  if (!awaited) return;
  out.push_back(timer(A::KillTimer, Timer::RetryPause));
  // Its refusal may end in the notice's box: it starts from the own loop.
  post(Work::Retry, out);
}

void WebViewLife::retry(std::vector<LifeAction>& out) {
  if (!creation_ || !creation_->plan) return;
  if (creation_->failed) {
    gen(creation_->failed).stage = Stage::Released;
    out.push_back(action(A::Release, creation_->failed));
  }
  creation_->failed = 0;
  creation_->plan.reset();
  creation_->generation = newGeneration();
  attempt(out);
}

void WebViewLife::setUp(const LifeEvent& e, std::vector<LifeAction>& out) {
  if (!creation_ || e.generation != creation_->generation || gen(e.generation).stage != Stage::SettingUp) {
    return;  // a report killed it meanwhile: its setup stopped
  }
  if (!e.text.empty()) {
    end(1, e.text, false, out);
    return;
  }
  const bool rebuilt = creation_->oldFailedAtMs.has_value();
  creation_.reset();
  gen(e.generation).stage = Stage::Live;
  live_ = e.generation;
  // A new web view shows a fresh load: a No about its predecessor's page is over.
  page_.newPage();
  // Only into a window that is still the active one: whoever switched to
  // another program meanwhile keeps the keyboard there.
  if (focusWanted_ && e.active) out.push_back(action(A::Focus, e.generation));
  focusWanted_ = false;
  if (rebuilt && addressGiven_) out.push_back(action(A::Navigate, e.generation));
}

void WebViewLife::processFailed(const LifeEvent& e, std::vector<LifeAction>& out) {
  out.push_back(line(e.text));
  const Generation g = e.generation;
  // A generation being set up that loses its browser never becomes live;
  // another is made in its place, counted nowhere.
  if (e.code == kBrowserExited && creation_ && g == creation_->generation && known(g) &&
      gen(g).stage == Stage::SettingUp) {
    const uint64_t failedAt = creation_->oldFailedAtMs.value_or(e.atMs);
    creation_.reset();
    replace(g, failedAt, out);
    return;
  }
  // Only the live web view's reports act: a late one from a web view closed
  // since changes nothing and counts toward nothing.
  if (!live_ || g != *live_) return;
  switch (e.code) {
    case kBrowserExited:
      if (!browserRestarts_.allow(e.atMs)) {
        end(1, "Browser process keeps failing", false, out);
        return;
      }
      live_.reset();
      // The page the question was about is gone: the new one is a fresh load.
      withdrawQuestion(out);
      page_.newPage();
      replace(g, e.atMs, out);
      break;
    case kRendererExited: {
      // The page the question is about has crashed: the question goes, and
      // the page is reloaded (or asked about) as after any crash.
      withdrawQuestion(out);
      const PageAction next = page_.rendererExited(e.atMs);
      if (next == PageAction::Reload) {
        out.push_back(action(A::Reload, g));
        page_.newPage();
      } else if (next == PageAction::Ask) {
        question_ = Question::Due;
        problem_ = PageProblem::Hang;
        post(Work::Ask, out);
      }
      break;
    }
    case kRendererUnresponsive:
    case kFrameRendererExited:
      // The runtime leaves an error page in a crashed frame, and the page
      // around it may hold an open sale: asked, never reloaded unasked.
      if (page_.unresponsive(e.atMs) == PageAction::Ask) {
        question_ = Question::Due;
        problem_ = e.code == kFrameRendererExited ? PageProblem::Frame : PageProblem::Hang;
        post(Work::Ask, out);
      }
      break;
    default:  // the runtime recovers the others itself, or the user reloads
      break;
  }
}

// `g` lost its browser: it is dead, its answers are dropped and nothing more
// is sent to it, and another generation replaces it once its browser's
// processes have all ended (until then its user data folder is in use; the
// runtime says when, before or after the report).
void WebViewLife::replace(Generation g, uint64_t failedAtMs, std::vector<LifeAction>& out) {
  gen(g).stage = Stage::Dead;
  out.push_back(action(A::Detach, g));
  // A predecessor still ending keeps its environment until it has ended.
  if (dead_ && *dead_ != g) {
    const Generation before = *dead_;
    dead_.reset();
    releaseIfEnded(before, out);
  }
  dead_ = g;
  deadFailedAtMs_ = failedAtMs;
  rebuild_ = Rebuild::Waiting;
  if (!gen(g).reportsExit || gen(g).exited) {
    rebuildDue(out);
  } else {
    out.push_back(timer(A::SetTimer, Timer::ExitWait, kBrowserExitWaitMs));
  }
}

void WebViewLife::browserExited(Generation g, std::vector<LifeAction>& out) {
  Gen& ended = gen(g);
  if (ended.exited || !ended.reportsExit) return;
  ended.exited = true;
  if (dead_ && g == *dead_) {
    if (rebuild_ == Rebuild::Waiting) {
      out.push_back(timer(A::KillTimer, Timer::ExitWait));
      rebuildDue(out);
    } else if (rebuild_ == Rebuild::Begun) {
      // A retry may have waited for this; then the environment goes.
      nextAttemptIfDue(out);
      releaseIfEnded(g, out);
    }
  } else if (creation_ && g == creation_->failed) {
    nextAttemptIfDue(out);
  } else {
    releaseIfEnded(g, out);
  }
}

// The dead browser has ended, or was waited for long enough: the rebuild is
// to run from the program's own loop.
void WebViewLife::rebuildDue(std::vector<LifeAction>& out) {
  rebuild_ = Rebuild::Wanted;
  post(Work::Rebuild, out);
}

void WebViewLife::rebuild(const LifeEvent& e, std::vector<LifeAction>& out) {
  if (!dead_ || rebuild_ != Rebuild::Wanted) return;
  const Generation old = *dead_;
  rebuild_ = Rebuild::Begun;
  out.push_back(timer(A::KillTimer, Timer::ExitWait));
  out.push_back(action(A::Close, old));
  // A browser still ending holds the user data folder: the new environment
  // may have to wait for it, and only a referenced environment says when.
  releaseIfEnded(old, out);
  focusWanted_ = e.active;  // into the new page, if the window is still the active one then
  const uint64_t failedAt = deadFailedAtMs_;
  creation_ = Creation{newGeneration(), CreationRetry(failedAt), failedAt, std::nullopt, 0, false};
  attempt(out);
}

void WebViewLife::ask(std::vector<LifeAction>& out) {
  // Withdrawn before it could be asked, or no page to ask about.
  if (question_ != Question::Due) return;
  if (!live_) {
    question_ = Question::None;
    page_.withdrawn();
    return;
  }
  question_ = Question::Open;
  LifeAction a = action(A::Ask, *live_);
  a.problem = problem_;
  out.push_back(a);
}

// The question, whether still to be asked or open, is about a page that is
// gone: it closes without an answer, and the minute of silence after a No
// does not start.
void WebViewLife::withdrawQuestion(std::vector<LifeAction>& out) {
  if (question_ == Question::Open) out.push_back(action(A::Withdraw));
  if (question_ != Question::None) page_.withdrawn();
  question_ = Question::None;
}

void WebViewLife::post(Work w, std::vector<LifeAction>& out) {
  if (posted_.contains(w) || held_.contains(w)) return;  // each piece of work once
  posted_.insert(w);
  LifeAction a = action(A::Post);
  a.work = w;
  out.push_back(a);
}

// A dead generation goes once its browser has ended, or at once when the
// runtime can't say; never while a rebuild still waits to replace it.
void WebViewLife::releaseIfEnded(Generation g, std::vector<LifeAction>& out) {
  Gen& dead = gen(g);
  if (dead.stage != Stage::Dead || (dead.reportsExit && !dead.exited)) return;
  if (dead_ && *dead_ == g && rebuild_ != Rebuild::Begun) return;
  dead.stage = Stage::Released;
  out.push_back(action(A::Release, g));
  if (dead_ && *dead_ == g) dead_.reset();
}

void WebViewLife::end(int status, std::string text, bool notice, std::vector<LifeAction>& out) {
  ended_ = true;
  LifeAction a = action(A::End);
  a.status = status;
  a.text = std::move(text);
  a.notice = notice;
  out.push_back(std::move(a));
}

std::string WebViewLife::fingerprint() const {
  std::string f;
  for (const Gen& g : generations_) {
    f += static_cast<char>('0' + static_cast<int>(g.stage));
    f += g.reportsExit ? 'r' : '-';
    f += g.exited ? 'x' : '-';
  }
  f += '|' + std::to_string(live_.value_or(0)) + '|';
  if (creation_) {
    f += std::to_string(creation_->generation) + ',' + std::to_string(creation_->retry.retries()) + ',' +
         std::to_string(creation_->failed) + ',' + (creation_->plan ? "p" : "-") + (creation_->pauseOver ? "o" : "-");
    if (creation_->plan) f += std::to_string(static_cast<int>(creation_->plan->awaits));
  }
  f += '|' + std::to_string(dead_.value_or(0)) + std::to_string(static_cast<int>(rebuild_)) +
       (addressGiven_ ? "a" : "-") + (focusWanted_ ? "f" : "-") + std::to_string(static_cast<int>(question_)) +
       std::to_string(static_cast<int>(problem_)) + '|';
  for (const Work w : posted_) f += 'p' + std::to_string(static_cast<int>(w));
  for (const Work w : held_) f += 'h' + std::to_string(static_cast<int>(w));
  f += ended_ ? 'e' : '-';
  f += '|' + std::to_string(browserRestarts_.failures().size()) + page_.fingerprint();
  return f;
}

}  // namespace zolva
