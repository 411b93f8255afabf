#include "tick_due.h"

#include <algorithm>

namespace kavrin::engine {

namespace {

using Time = TickFacts::Time;

void Earliest(std::optional<Time>& due, std::optional<Time> t) {
  if (t && (!due || *t < *due))
    due = t;
}

// The time a request may go, for a slot free now. A time already passed
// was tried by the tick just made: what it found no work for is looked at
// again a cadence later.
std::optional<Time> ConnectDue(const TickFacts& f, Time now) {
  if (f.state == TaskState::Probing && f.connections == 0 && !f.searching)
    return std::max(f.nextConnectAt, now);
  if (f.state == TaskState::Transferring && f.planned &&
      static_cast<int>(f.connections) < f.wanted)
    return f.nextConnectAt > now ? f.nextConnectAt : now + kTickCadence;
  return std::nullopt;
}

}  // namespace

std::optional<Time> NextTick(const TickFacts& f, Time now,
                             std::chrono::milliseconds checkpointInterval) {
  std::optional<Time> due;
  if (f.probeHeld)
    Earliest(due, now);
  if (IsRunning(f.state)) {
    Earliest(due, ConnectDue(f, now));
    if (f.state == TaskState::Transferring)
      Earliest(due, f.lastCheckpoint + checkpointInterval);
    Earliest(due, f.idleLimitAt);
  }
  Earliest(due, f.progressDue);
  if (f.writerBusy)
    Earliest(due, now + kTickCadence);
  return due;
}

}  // namespace kavrin::engine
