#pragma once
// When a failed creation of the web view is tried again. Microsoft says to
// retry CreateCoreWebView2Controller upon failure, unless the error code is
// ERROR_INVALID_STATE, and to start again from a new environment: so every
// failed attempt, at either step, is tried again from a new environment,
// twice at most, after a pause; only the controller's ERROR_INVALID_STATE
// (another program holds the user data folder with other options, which
// seconds don't change) and E_ABORT (the window is gone) stand at once.
//
// A browser that is still ending holds the user data folder, and a new
// environment on it is refused with ERROR_INVALID_STATE (or, by a Fixed
// Version runtime, ERROR_FILE_NOT_FOUND) until it has ended, which may take a
// while (a crash report being written, a virus scan of its files). So in a
// rebuild after a browser failure, such refusals wait for that browser's end
// and use none of the two retries, for up to 30 s after the failure; and an
// attempt after a failed controller waits, for up to 5 s, for the end of the
// browser that failed it.
#include <cstdint>
#include <optional>

namespace zolva {

// The two steps of a creation, each completed by the runtime later.
enum class CreationStep { Environment, Controller };

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): the user data folder is in use by
// another browser, ours still ending or another program's with other options.
inline constexpr uint32_t kFolderInUse = 0x8007139F;
// HRESULT_FROM_WIN32(ERROR_TIMEOUT): the runtime did not answer in time, or
// a step had no answer by its deadline.
inline constexpr uint32_t kRuntimeTimedOut = 0x800705B4;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): from the loader's call, no
// runtime; from a completion, a runtime found and then failed.
inline constexpr uint32_t kNoRuntime = 0x80070002;
// E_ABORT: the window the web view was for is gone.
inline constexpr uint32_t kAborted = 0x80004004;

// Whether a failure at this step is tried again: every one but the
// controller's ERROR_INVALID_STATE and E_ABORT.
bool isPassingCreationFailure(CreationStep step, uint32_t code);

// What a retried attempt waits for besides its pause.
enum class RetryAwaits {
  Nothing,
  OldBrowserEnd,     // the browser whose failure the rebuild replaces
  FailedBrowserEnd,  // the browser of the environment whose controller failed
};

struct RetryPlan {
  uint64_t notBeforeMs = 0;  // the pause ends
  RetryAwaits awaits = RetryAwaits::Nothing;
  uint64_t notAfterMs = 0;  // with something awaited: the attempt starts then at the latest
  bool operator==(const RetryPlan&) const = default;
};

// A failed attempt, with what the caller knows of the browsers involved.
struct CreationFailure {
  CreationStep step;
  uint32_t code;
  uint64_t atMs;  // a monotonic clock
  // In a rebuild: the failed browser has not reported its end yet (and can).
  bool oldBrowserEnding = false;
  // The failed attempt's environment will report its browser's end.
  bool failedBrowserReportsEnd = false;
  // The loader's call refused at once, rather than a completion's failure.
  bool synchronous = false;
};

class CreationRetry {
 public:
  static constexpr int kMaxRetries = 2;
  static constexpr uint64_t kDelaysMs[kMaxRetries] = {1'000, 3'000};
  static constexpr uint64_t kOldBrowserWaitMs = 30'000;    // from the browser's failure
  static constexpr uint64_t kFailedBrowserWaitMs = 5'000;  // from the controller's failure

  // A first creation.
  CreationRetry() = default;
  // A rebuild after the browser process failure reported at `oldBrowserFailedAtMs`.
  explicit CreationRetry(uint64_t oldBrowserFailedAtMs) : oldBrowserFailedAt_(oldBrowserFailedAtMs) {}

  // When and on what the next attempt starts, or nothing when the failure stands.
  [[nodiscard]] std::optional<RetryPlan> retryAfter(const CreationFailure& failure);
  int retries() const { return retries_; }

 private:
  std::optional<uint64_t> oldBrowserFailedAt_;
  int retries_ = 0;
};

}  // namespace zolva
