// Runs each file search on a thread of its own: not the loop's, so other
// tasks go on downloading, and not the writer's, so a folder that hangs
// holds up no other file's writes, nor another task's search. Searches are
// few (one as a task first starts), so a thread each costs little.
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
  // done gets every result, on the search's thread; it must not throw.
  SearchThreads(PartClaims& claims, const EngineConfig& config,
                std::function<void(FoundFile)> done);
  ~SearchThreads();  // waits for the searches still running
  SearchThreads(const SearchThreads&) = delete;
  SearchThreads& operator=(const SearchThreads&) = delete;

  // Loop thread.
  void Run(FileSearch search);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void Search(const FileSearch& search) noexcept;

  PartClaims& claims_;
  const EngineConfig& config_;
  std::function<void(FoundFile)> done_;
  std::vector<Running> running_;  // loop thread
};

}  // namespace kavrin::engine
