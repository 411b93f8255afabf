// The running engine: the registry of tasks by handle and the transfer loop.
// Handles are non-zero 32-bit ids, never reused within a process, so a
// handle from before an XL_UnInit stays unknown afterwards. Calls may come
// from any thread; they only copy data and queue commands.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine_config.h"
#include "task.h"
#include "transfer_loop.h"

namespace kavrin::engine {

class TaskManager {
 public:
  explicit TaskManager(EngineConfig config);
  ~TaskManager();  // stops the loop, keeping partial files
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  std::uint32_t Create(const std::uint8_t* paramBlock);
  bool Start(std::uint32_t id);
  bool Stop(std::uint32_t id);
  bool Query(std::uint32_t id, std::uint8_t* infoBlock);

 private:
  std::shared_ptr<Task> Find(std::uint32_t id);
  bool PostTo(std::uint32_t id, Command::Kind kind);  // false for an unknown handle

  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Task>> tasks_;
  TransferLoop loop_;
};

}  // namespace kavrin::engine
