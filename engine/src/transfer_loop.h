// The engine's transfer thread: one transport for every connection of every
// task, waiting on it for data and woken through it when a call queues a
// command, the writer thread hands back buffers or results, or a file
// search ends. Tasks run only here; no disk call is made here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "buffer_pool.h"
#include "command_queue.h"
#include "engine_config.h"
#include "file_writer.h"
#include "part_claims.h"
#include "search_threads.h"
#include "task.h"
#include "transport.h"

namespace kavrin::engine {

class TransferLoop {
 public:
  explicit TransferLoop(EngineConfig config);
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Any thread.
  void Post(Command command);
  EngineContext& context() { return *context_; }
  // Stops every task (keeping partial files and records) and the thread.
  void Quit();

 private:
  void Run();
  void Wake();
  void ResumeWaiting();
  template <typename Act>
  void Guarded(Task& task, Act act);
  void RunCommands(std::vector<Command>& commands);
  void DeliverEvents(const std::vector<WriterEvent>& events);
  void DeliverFound();
  void StopAll();  // every task stops, keeping its file; the loop ends
  // Ticks every task; the earliest time one needs its next tick, none
  // until an event.
  std::optional<Task::Clock::time_point> TickAll();

  const EngineConfig config_;
  std::unique_ptr<Transport> transport_;
  std::atomic<bool> buffersFreed_{false};
  CommandQueue commands_;
  std::mutex mutex_;  // guards events_, quit_
  std::vector<WriterEvent> events_;
  bool quit_ = false;
  BufferPool pool_;
  FileWriter writer_;
  PartClaims claims_;
  SearchThreads searches_;  // before the claims go, its threads end
  std::unique_ptr<EngineContext> context_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Task>> tasks_;  // loop thread only
  std::thread thread_;
};

}  // namespace kavrin::engine
