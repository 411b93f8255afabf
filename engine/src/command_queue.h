// The calls' commands on their way to the transfer loop. Calls may come far
// faster than the loop serves them (a program that starts and stops a task
// in a tight loop), so the queue keeps, per task, only what still changes
// the outcome: a repeat of the last command is dropped, and of a longer run
// of alternating Start and Stop only the last two are kept, which leave a
// task in the state the whole run would. Its size is bounded by the number
// of tasks. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kavrin::engine {

class Task;

struct Command {
  enum class Kind { Add, Start, Stop };
  Kind kind;
  std::shared_ptr<Task> task;
  std::uint32_t id = 0;  // the task's handle; set by the queue
};

class CommandQueue {
 public:
  // id: the task's handle.
  void Post(std::uint32_t id, Command command);
  // Every command queued, in the order the loop should run them: each task's
  // Add before anything else of it.
  std::vector<Command> Take();
  std::size_t size() const;

 private:
  struct Pending {
    std::shared_ptr<Task> task;
    bool added = false;
    Command::Kind last[2] = {};
    int count = 0;  // of last
  };
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> order_;  // first-posted first
  std::unordered_map<std::uint32_t, Pending> pending_;
};

}  // namespace kavrin::engine
