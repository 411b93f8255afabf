/*
 * Registers tasks under handles and queues their commands for the transfer loop, while a query is
 * answered on the calling thread from the task's snapshot. A task stays registered until the
 * manager is destroyed, even after it has stopped.
 */
#include "task_manager.h"

#include <atomic>

#include "task_blocks.h"

namespace kavrin::engine {

namespace {
std::atomic<std::uint32_t> gNextId{1};

std::uint32_t NewId() {
  std::uint32_t id = 0;
  while (id == 0)
    id = gNextId.fetch_add(1);
  return id;
}
}  // namespace

TaskManager::TaskManager(EngineConfig config) : loop_(std::move(config)) {}

// loop_ is declared after tasks_ and so destroyed first; tasks left in the map would outlive the
// context they refer to.
TaskManager::~TaskManager() {
  loop_.Quit();
  std::lock_guard lock(mutex_);
  tasks_.clear();  // before the loop's context goes
}

std::uint32_t TaskManager::Create(const std::uint8_t* paramBlock) {
  auto task = std::make_shared<Task>(NewId(), ParseTaskParamBlock(paramBlock), loop_.context());
  {
    std::lock_guard lock(mutex_);
    tasks_[task->id()] = task;
  }
  loop_.Post({Command::Kind::Add, task});
  return task->id();
}

// The returned shared_ptr keeps the task alive once the lock is released.
std::shared_ptr<Task> TaskManager::Find(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  return it == tasks_.end() ? nullptr : it->second;
}

// True means the command was queued, not that the task has acted on it.
bool TaskManager::PostTo(std::uint32_t id, Command::Kind kind) {
  auto task = Find(id);
  if (!task)
    return false;
  loop_.Post({kind, task});
  return true;
}

bool TaskManager::Start(std::uint32_t id) {
  return PostTo(id, Command::Kind::Start);
}

bool TaskManager::Stop(std::uint32_t id) {
  return PostTo(id, Command::Kind::Stop);
}

bool TaskManager::Query(std::uint32_t id, std::uint8_t* infoBlock) {
  auto task = Find(id);
  if (!task)
    return false;
  WriteTaskInfoBlock(task->Snapshot(), infoBlock);
  return true;
}

}  // namespace kavrin::engine
