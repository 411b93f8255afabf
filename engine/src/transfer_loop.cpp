#include "transfer_loop.h"

#include <algorithm>

#include "trace.h"

namespace kavrin::engine {

TransferLoop::TransferLoop(EngineConfig config)
    : config_(std::move(config)),
      transport_(MakeTransport(config_)),
      pool_(config_.batchSize, config_.maxBatches,
            [this] {
              buffersFreed_.store(true, std::memory_order_release);
              Wake();
            }),
      writer_(pool_,
              [this](WriterEvent e) {
                {
                  std::lock_guard lock(mutex_);
                  events_.push_back(std::move(e));
                }
                Wake();
              }),
      searches_(claims_, config_, [this] { Wake(); }) {
  context_.reset(
      new EngineContext{config_, *transport_, pool_, writer_, claims_, searches_, {}, {}});
  thread_ = std::thread([this] { Run(); });
}

TransferLoop::~TransferLoop() {
  Quit();
}

void TransferLoop::Wake() {
  transport_->Wake();
}

void TransferLoop::Post(Command command) {
  const std::uint32_t id = command.task->id();
  commands_.Post(id, std::move(command));
  Wake();
}

void TransferLoop::Quit() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  Wake();
  thread_.join();
}

// One task's trouble (out of memory) must not end the others: what a task
// throws ends that task only.
template <typename Act>
void TransferLoop::Guarded(Task& task, Act act) {
  try {
    act();
  } catch (...) {
    task.OnInternalError(WhatFailed());
  }
}

// As many waiting connections as there are free buffers, the longest
// waiting first, across tasks. One resumed without a buffer to take pauses
// again at once, and libcurl holds on to its data anew each time: resuming
// all of them on every returned buffer added a fifth to the user CPU of a
// download held up by a slow disk.
void TransferLoop::ResumeWaiting() {
  std::vector<WaitingConnection> waiting;
  for (auto& [id, task] : tasks_)
    task->CollectWaiting(waiting);
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a.since < b.since; });
  const std::size_t budget = std::max<std::size_t>(1, pool_.Available());
  // Once all are resumed, any that finds no buffer marks the pool anew.
  if (waiting.size() <= budget)
    pool_.Satisfied();
  for (std::size_t i = 0; i < waiting.size() && i < budget; ++i) {
    Task& task = *waiting[i].task;
    Guarded(task, [&] { task.Resume(waiting[i].connection); });
  }
}

namespace {

// Rounded up, so a turn never comes just before what it was for.
std::optional<std::chrono::milliseconds> Until(std::optional<Task::Clock::time_point> due) {
  if (!due)
    return std::nullopt;
  const auto left = *due - Task::Clock::now();
  if (left <= Task::Clock::duration::zero())
    return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace

void TransferLoop::Run() {
  for (;;) {
    if (config_.onTurn)
      config_.onTurn();
    std::vector<WriterEvent> events;
    bool quit = false;
    {
      std::lock_guard lock(mutex_);
      events.swap(events_);
      quit = quit_;
    }
    // Commands still queued when the engine ends change nothing worth
    // waiting for: every task stops below, keeping its file.
    std::vector<Command> commands = commands_.Take();
    if (!quit)
      RunCommands(commands);
    DeliverEvents(events);
    DeliverFound();
    if (quit) {
      StopAll();
      return;
    }
    if (buffersFreed_.exchange(false, std::memory_order_acq_rel))
      ResumeWaiting();
    transport_->Perform();
    // The loop sleeps until a task's next tick is due (speed samples,
    // retries, checkpoints), or for good when none is: data, commands, the
    // writer, freed buffers and searches wake it. No period of its own.
    transport_->Wait(Until(TickAll()));
  }
}

void TransferLoop::RunCommands(std::vector<Command>& commands) {
  for (auto& c : commands) {
    Guarded(*c.task, [&] {
      switch (c.kind) {
        case Command::Kind::Add:
          tasks_[c.task->id()] = c.task;
          break;
        case Command::Kind::Start:
          c.task->Start();
          break;
        case Command::Kind::Stop:
          c.task->Stop();
          break;
      }
    });
  }
}

void TransferLoop::DeliverEvents(const std::vector<WriterEvent>& events) {
  for (const auto& e : events) {
    if (auto it = tasks_.find(e.taskId); it != tasks_.end())
      Guarded(*it->second, [&] { it->second->OnWriterEvent(e); });
  }
}

void TransferLoop::DeliverFound() {
  searches_.TakeFinished([this](FoundFile f) {
    if (auto it = tasks_.find(f.taskId); it != tasks_.end())
      Guarded(*it->second, [&] { it->second->OnFileFound(std::move(f)); });
  });
}

void TransferLoop::StopAll() {
  for (auto& entry : tasks_) {
    Task& task = *entry.second;
    Guarded(task, [&] { task.Shutdown(); });
  }
  tasks_.clear();
}

std::optional<Task::Clock::time_point> TransferLoop::TickAll() {
  std::optional<Task::Clock::time_point> due;
  const auto now = Task::Clock::now();
  for (auto& entry : tasks_) {
    Task& task = *entry.second;
    Guarded(task, [&] { task.Tick(now); });
    std::optional<Task::Clock::time_point> next;
    Guarded(task, [&] { next = task.NextDue(now); });
    if (next && (!due || *next < *due))
      due = next;
  }
  return due;
}

}  // namespace kavrin::engine
