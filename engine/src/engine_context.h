// What the transfer loop shares with its tasks. Loop thread only, but for
// the claims registry, which the file searches share.
#pragma once

#include <map>
#include <random>
#include <string>

#include "buffer_pool.h"
#include "engine_config.h"
#include "file_writer.h"
#include "part_claims.h"
#include "transport.h"

namespace kavrin::engine {

class SearchThreads;

struct EngineContext {
  const EngineConfig& config;
  Transport& transport;
  BufferPool& pool;
  FileWriter& writer;
  PartClaims& claims;                     // partial files and the task holding each
  SearchThreads& searches;                // where files are found, off the loop
  std::map<std::string, int> hostLimits;  // lowered after 429/503, by host
  std::mt19937 rng{std::random_device{}()};
};

}  // namespace kavrin::engine
