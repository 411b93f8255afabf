// What a task waits for on time, gathered for NextTick.
#include "task.h"
#include "tick_due.h"

namespace kavrin::engine {

// TransferLoop::TickAll calls this right after Tick with the same now, so NextTick can take a
// connect time already past as tried.
std::optional<Task::Clock::time_point> Task::NextDue(Clock::time_point now) const {
  TickFacts f;
  f.state = state_;
  f.connections = attempt_->connectionCount();
  f.wanted = WantedConnections();
  f.planned = attempt_->planner.has_value();
  f.searching = hold_.searching();
  f.probeHeld = attempt_->probeHeld;
  const auto& file = hold_.file();
  // The file is tested before its queues are read, since there may be none; an owed checkpoint
  // counts as writer work even then.
  f.writerBusy = hold_.checkpointOwed() ||
                 (file && (file->jobsQueued() > 0 || file->checkpointsQueued() > 0));
  f.nextConnectAt = attempt_->nextConnectAt;
  f.lastCheckpoint = attempt_->lastCheckpoint;
  f.idleLimitAt = attempt_->IdleLimitAt();
  f.progressDue = progress_.NextDue();
  return NextTick(f, now, ctx_.config.checkpointInterval);
}

}  // namespace kavrin::engine
