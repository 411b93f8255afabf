/*
 * Turns counts and clock readings into the snapshot that callers see. Run and Halt bracket each
 * running period, Sample feeds the speed measurement, and Publish fills in the derived fields and
 * stores the result. The mutex guards only snapshot_, so the other members must stay on one
 * thread.
 */
#include "task_progress.h"

#include <algorithm>
#include <climits>

#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

using std::chrono::milliseconds;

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
  // The check stops a second Halt from adding the same period twice; runs of 5 s and 3 s add up to
  // 8000.
  if (running_)
    elapsedMsBefore_ += Ms(now - runningSince_);
  running_ = false;
}

void TaskProgress::Sample(Clock::time_point now) {
  if (now - lastSample_ < milliseconds(200))
    return;
  speed_.Sample(Ms(now.time_since_epoch()), received_);
  lastSample_ = now;
}

void TaskProgress::Publish(Clock::time_point now, bool force, TaskSnapshot s) {
  if (!force && now - lastPublish_ < milliseconds(100))
    return;
  lastPublish_ = now;
  const bool complete = s.status == XL_STATUS_COMPLETE;
  if (complete)
    s.downloadedSize = s.totalSize;
  // 50 of 200 bytes gives 0.25; a total of zero or less skips the division and gives 1 only when
  // complete.
  if (s.totalSize > 0) {
    s.fraction = static_cast<float>(static_cast<double>(std::min(s.downloadedSize, s.totalSize)) /
                                    static_cast<double>(s.totalSize));
  } else {
    s.fraction = complete ? 1.0f : 0.0f;
  }
  s.httpStatus = static_cast<std::int32_t>(httpStatus_);
  s.elapsedMs = elapsedMsBefore_ + (running_ ? Ms(now - runningSince_) : 0);
  s.resumedSize = resumed_;
  // Capped while still a double, since casting a value beyond int32 is undefined.
  s.speed = running_
                ? static_cast<std::int32_t>(std::min<double>(speed_.BytesPerSecond(), INT32_MAX))
                : 0;
  s.retries = retries_;
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(s);
}

TaskSnapshot TaskProgress::Snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

// Changes four fields in place and keeps the last published sizes; an exception leaving a noexcept
// function would end the process.
void TaskProgress::ShowFailed(std::int32_t error) noexcept {
  try {
    std::lock_guard lock(mutex_);
    snapshot_.status = XL_STATUS_FAILED;
    snapshot_.errorCode = error;
    snapshot_.speed = 0;
    snapshot_.connections = 0;
  } catch (...) {
  }
}

}  // namespace kavrin::engine
