// Runs each file search on a thread of its own: not the loop's, so other
// tasks go on downloading, and not the writer's, so a folder that hangs
// holds up no other file's writes, nor another task's search. Searches are
// few (one as a task first starts), so a thread each costs little. A
// search's result waits in a slot made before it started, so handing it
// back can never fail.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine_config.h"
#include "file_search.h"
#include "part_claims.h"

namespace kavrin::engine {

class SearchThreads {
 public:
  // wake tells the loop that a search ended; any thread, must not throw.
  SearchThreads(PartClaims& claims, const EngineConfig& config, std::function<void()> wake);
  ~SearchThreads();  // waits for the searches still running
  SearchThreads(const SearchThreads&) = delete;
  SearchThreads& operator=(const SearchThreads&) = delete;

  // Loop thread.
  void Run(FileSearch search);
  // Hands each result that came in since the last call to deliver.
  template <typename Deliver>
  void TakeFinished(Deliver&& deliver) {
    for (auto it = running_.begin(); it != running_.end();) {
      if (!it->slot->finished.load(std::memory_order_acquire)) {
        ++it;
        continue;
      }
      it->thread.join();
      FoundFile found = std::move(it->slot->found);
      it = running_.erase(it);
      deliver(std::move(found));
    }
  }

 private:
  struct Slot {
    std::atomic<bool> finished{false};
    FoundFile found;  // written by the search before finished
  };
  struct Running {
    std::thread thread;
    std::shared_ptr<Slot> slot;
  };
  void Search(const FileSearch& search, Slot& slot) noexcept;

  PartClaims& claims_;
  const EngineConfig& config_;
  std::function<void()> wake_;
  std::vector<Running> running_;  // loop thread
};

}  // namespace kavrin::engine
