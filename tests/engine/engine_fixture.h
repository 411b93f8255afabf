// A running engine (short stall and retry times, so faults resolve in
// seconds), a scripted server and a temp folder for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "engine/engine_driver.h"
#include "support/scripted_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "xldl.h"

namespace kavrin::test {

inline void UseTestTimings() {
  ::setenv("KAVRIN_STALL_SECONDS", "1", 1);
  ::setenv("KAVRIN_RETRY_BASE_MS", "20", 1);
  ::setenv("KAVRIN_CHECKPOINT_MS", "100", 1);
  ::setenv("KAVRIN_CONNECT_TIMEOUT_SECONDS", "5", 1);
}

// About 16 KiB per delayMs on each connection.
inline Behaviour Slow(int delayMs) {
  Behaviour b;
  b.chunkDelayMs = delayMs;
  b.chunkBytes = 16 * 1024;
  return b;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestTimings();
    ASSERT_EQ(XL_Init(), 1);
  }
  void TearDown() override { XL_UnInit(); }

  // A task for url saved as name into the temp folder.
  TaskOptions Options(const std::string& path, const std::string& name = "file.bin") const {
    TaskOptions o;
    o.url = server_.Url(path);
    o.folder = dir_.path();
    o.fileName = name;
    return o;
  }
  std::uint32_t Start(const TaskOptions& o) {
    std::uint32_t id = CreateTask(o);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(XL_StartTask(id), 1);
    return id;
  }
  // Every name in the temp folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  ScriptedServer server_;
};

}  // namespace kavrin::test
