/*
 * Gathers a task's counters on the loop thread, merges them into the snapshot the task passes to
 * Publish, and stores the result under mutex_ for Snapshot to read. The stored elapsed time covers
 * ended runs only; Snapshot adds the current one, so a query sees time move without a new publish.
 * Sample and Publish limit their own rate, and NextDue tells when what they held back may go.
 */
#include "task_progress.h"

#include <algorithm>
#include <climits>

#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSampleEvery{200};
constexpr milliseconds kPublishEvery{100};

std::int64_t Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<milliseconds>(d).count();
}

}  // namespace

void TaskProgress::Run(Clock::time_point now) {
  runningSince_ = now;
  running_ = true;
  speed_.Reset();
}

void TaskProgress::Halt(Clock::time_point now) {
  // A second Halt adds nothing, so a run is not counted twice.
  if (running_)
    elapsedMsBefore_ += Ms(now - runningSince_);
  running_ = false;
}

void TaskProgress::Sample(Clock::time_point now) {
  if (now - lastSample_ < kSampleEvery)
    return;
  speed_.Sample(Ms(now.time_since_epoch()), received_);
  lastSample_ = now;
  sampledBytes_ = received_;
}

std::optional<TaskProgress::Clock::time_point> TaskProgress::NextDue() const {
  std::optional<Clock::time_point> due;
  // Samples go on while bytes come or the speed shown has yet to fall to 0;
  // a stalled transfer needs none after that.
  if (running_ && (received_ != sampledBytes_ || speed_.BytesPerSecond() > 0))
    due = lastSample_ + kSampleEvery;
  // The earlier time wins: with lastSample_ at 1000 ms and lastPublish_ at 1050, the sample is due
  // at 1200 and the publish at 1150, so 1150 is returned.
  if (owed_ && (!due || lastPublish_ + kPublishEvery < *due))
    due = lastPublish_ + kPublishEvery;
  return due;
}

void TaskProgress::Publish(Clock::time_point now, bool force, TaskSnapshot s) {
  const bool complete = s.status == XL_STATUS_COMPLETE;
  if (complete)
    s.downloadedSize = s.totalSize;
  if (s.totalSize > 0) {
    s.fraction = static_cast<float>(static_cast<double>(std::min(s.downloadedSize, s.totalSize)) /
                                    static_cast<double>(s.totalSize));
  } else {
    // Without a positive size there is no ratio: an empty file goes from 0 straight to 1 on
    // completion.
    s.fraction = complete ? 1.0f : 0.0f;
  }
  s.httpStatus = static_cast<std::int32_t>(httpStatus_);
  s.elapsedMs = elapsedMsBefore_;  // the query adds the running time since runningSince_
  s.resumedSize = resumed_;
  s.speed = running_
                ? static_cast<std::int32_t>(std::min<double>(speed_.BytesPerSecond(), INT32_MAX))
                : 0;
  s.retries = retries_;
  // The current run's time is not in s, so the passing clock alone is no change. A value that went
  // back to the published one cancels the debt.
  if (!force && s == published_) {
    owed_ = false;
    return;
  }
  if (!force && now - lastPublish_ < kPublishEvery) {
    owed_ = true;
    return;
  }
  lastPublish_ = now;
  owed_ = false;
  published_ = s;
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(s);
  // Set under the same lock as snapshot_, so a query cannot pair one run's start with another's
  // elapsed time.
  shownSince_ = running_ ? std::optional(runningSince_) : std::nullopt;
}

TaskSnapshot TaskProgress::Snapshot() const {
  std::lock_guard lock(mutex_);
  TaskSnapshot s = snapshot_;
  if (shownSince_)
    s.elapsedMs += Ms(Clock::now() - *shownSince_);
  return s;
}

void TaskProgress::ShowFailed(std::int32_t error) noexcept {
  try {
    std::lock_guard lock(mutex_);
    snapshot_.status = XL_STATUS_FAILED;
    snapshot_.errorCode = error;
    snapshot_.speed = 0;
    snapshot_.connections = 0;
    // Folds the run into the stored time before its start is cleared, which freezes the clock at
    // the failure.
    if (shownSince_)
      snapshot_.elapsedMs += Ms(Clock::now() - *shownSince_);
    shownSince_.reset();
    running_ = false;  // no sample is due for a task that no longer runs
  } catch (...) {
  }
}

}  // namespace kavrin::engine
