// A task's progress as the caller sees it, summed over attempts (time spent
// running, speed, retries, the last HTTP status), and the snapshot a query
// reads. The snapshot is read from any thread under its own small mutex,
// so a query never waits for the transfer thread; everything else belongs
// to the transfer loop's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "speed_meter.h"
#include "task_blocks.h"

namespace kavrin::engine {

class TaskProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // A running state begins or ends: the running time and the speed follow.
  void Run(Clock::time_point now);
  void Halt(Clock::time_point now);
  void Count(std::int64_t bytes) { received_ += bytes; }
  // Feeds the speed meter, at most every 200 ms.
  void Sample(Clock::time_point now);
  // When a sample or a publish held back is next due; none while what the
  // caller reads cannot change by itself.
  std::optional<Clock::time_point> NextDue() const;
  void Retried() { ++retries_; }
  void SawStatus(long status) { httpStatus_ = status; }
  void SetResumed(std::int64_t bytes) { resumed_ = bytes; }

  // Publishes base (what the task says of itself: status, connections,
  // name, sizes, error) with the progress filled in; at most every 100 ms
  // unless forced. One held back by that limit is owed: NextDue says when.
  void Publish(Clock::time_point now, bool force, TaskSnapshot base);
  // Any thread. The running time is counted up to the query.
  TaskSnapshot Snapshot() const;
  // The last way out of an internal error: the snapshot says failed.
  void ShowFailed(std::int32_t error) noexcept;

 private:
  Clock::time_point lastPublish_{};
  Clock::time_point lastSample_{};
  std::int64_t sampledBytes_ = 0;  // received_ at the last sample
  bool owed_ = false;              // a change waits for the 100 ms to pass
  TaskSnapshot published_;         // the last one published, for the loop thread
  Clock::time_point runningSince_{};
  bool running_ = false;
  std::int64_t elapsedMsBefore_ = 0;
  std::int64_t resumed_ = 0;
  SpeedMeter speed_;
  long httpStatus_ = 0;
  int retries_ = 0;
  std::int64_t received_ = 0;  // every byte, for the speed

  mutable std::mutex mutex_;
  TaskSnapshot snapshot_;
  std::optional<Clock::time_point> shownSince_;  // when snapshot_ shows a run: its start
};

}  // namespace kavrin::engine
