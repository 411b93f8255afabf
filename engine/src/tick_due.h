// When a task next needs a tick of the transfer loop, so the loop sleeps
// until then instead of polling. Data, commands, writer events, returned
// buffers and finished searches wake the loop anyway; this covers what a
// task does on time alone. Pure: the task gathers the facts.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "task_state.h"

namespace kavrin::engine {

struct TickFacts {
  using Time = std::chrono::steady_clock::time_point;

  TaskState state = TaskState::Created;
  std::size_t connections = 0;  // of the attempt, in flight or waiting
  int wanted = 1;               // connections the task would run
  bool planned = false;         // the pieces are planned
  bool searching = false;       // its partial file is being looked for
  bool probeHeld = false;       // the first connection waits for the others to start
  // The writer still has jobs of its file, or a checkpoint is owed: what
  // the task reports of the file (bytes on disk, a failure) changes
  // without an event.
  bool writerBusy = false;
  Time nextConnectAt{};                // no new request before this
  Time lastCheckpoint{};               // while transferring, the next is due an interval on
  std::optional<Time> idleLimitAt;     // the watch for a run with nothing in flight fires
  std::optional<Time> progressDue;     // a speed sample, or a publish held back
};

// How often what changes by itself is looked at: the speed meter's samples,
// connections waiting for work (take-overs are judged on their speeds, which
// change with time), the writer's progress.
inline constexpr std::chrono::milliseconds kTickCadence{100};

// The earliest time the task needs a tick; none until an event.
std::optional<TickFacts::Time> NextTick(const TickFacts& facts, TickFacts::Time now,
                                        std::chrono::milliseconds checkpointInterval);

}  // namespace kavrin::engine
