/*
 * Folds the posted commands into one record per task, which Take unfolds in the order the tasks
 * were first posted, leaving the queue empty.
 */
#include "command_queue.h"

namespace kavrin::engine {

void CommandQueue::Post(std::uint32_t id, Command command) {
  std::lock_guard lock(mutex_);
  auto [it, fresh] = pending_.try_emplace(id);
  Pending& p = it->second;
  if (fresh)
    order_.push_back(id);
  if (command.kind == Command::Kind::Add) {
    p.added = true;
  } else if (p.count == 0 || p.last[p.count - 1] != command.kind) {
    // Start, Stop, Start: the third finds both slots used, so Stop moves to the front and Stop,
    // Start remain.
    if (p.count == 2) {
      p.last[0] = p.last[1];
      p.count = 1;
    }
    p.last[p.count++] = command.kind;
  }
  p.task = std::move(command.task);
}

std::vector<Command> CommandQueue::Take() {
  std::lock_guard lock(mutex_);
  std::vector<Command> out;
  for (std::uint32_t id : order_) {
    Pending& p = pending_[id];
    if (p.added)
      out.push_back({Command::Kind::Add, p.task, id});
    for (int i = 0; i < p.count; ++i)
      out.push_back({p.last[i], p.task, id});
  }
  // Cleared together with pending_, because Post lists an id only when its record is new.
  order_.clear();
  pending_.clear();
  return out;
}

std::size_t CommandQueue::size() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, p] : pending_)
    n += (p.added ? 1 : 0) + static_cast<std::size_t>(p.count);
  return n;
}

}  // namespace kavrin::engine
