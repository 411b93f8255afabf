// A running engine (short stall and retry times, so faults resolve in
// seconds), a scripted server and a temp folder for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include "engine/engine_driver.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "xldl.h"

namespace kavrin::test {

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");  // an empty value removes it there
#else
  ::unsetenv(name);
#endif
}

inline void UseTestTimings() {
  SetEnv("KAVRIN_STALL_SECONDS", "1");
  SetEnv("KAVRIN_RETRY_BASE_MS", "20");
  SetEnv("KAVRIN_CHECKPOINT_MS", "100");
  SetEnv("KAVRIN_CONNECT_TIMEOUT_SECONDS", "5");
}

// About 16 KiB per delayMs on each connection.
inline Behaviour Slow(int delayMs) {
  Behaviour b;
  b.chunkDelayMs = delayMs;
  b.chunkBytes = 16 * 1024;
  return b;
}

// Lets task fetch more than bytes, then pauses it and waits until it is.
inline ::testing::AssertionResult PauseAfter(std::uint32_t task, std::int64_t bytes) {
  if (!WaitUntil(task, [&](const Info& i) { return i.downloaded > bytes; }))
    return ::testing::AssertionFailure() << "fetched no more than " << Query(task).downloaded;
  XL_StopTask(task);
  if (!WaitUntil(task, [](const Info& i) { return i.status == XL_STATUS_PAUSED; }))
    return ::testing::AssertionFailure() << "not paused: status " << Query(task).status;
  return ::testing::AssertionSuccess();
}

#ifndef _WIN32
// Runs body in a forked child (so a file size limit stays there) and
// returns its exit code; 200 + signal when it died, -1 when it could not
// start or overran.
template <typename Body>
int InChild(Body body) {
  XL_UnInit();  // no engine threads across fork
  pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
    ::_exit(body());
  int status = 0;
  for (int i = 0; i < 1200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}
#endif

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
  // The same, saved into another folder.
  TaskOptions OptionsInto(const std::filesystem::path& folder, const std::string& path) const {
    TaskOptions o = Options(path);
    o.folder = folder;
    return o;
  }
  std::uint32_t Start(const TaskOptions& o) {
    std::uint32_t id = CreateTask(o);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(XL_StartTask(id), 1);
    return id;
  }
  // A task for /f.bin started while body comes slowly and paused past its
  // first MiB; the server sends body at full speed from then on. 0 when
  // the task never paused.
  std::uint32_t StartPausedTask(const std::string& body, const Behaviour& slow) {
    server_.Put("/f.bin", body, slow);
    const std::uint32_t task = Start(Options("/f.bin"));
    const ::testing::AssertionResult paused = PauseAfter(task, 1 << 20);
    EXPECT_TRUE(paused);
    server_.Put("/f.bin", body);
    return paused ? task : 0;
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
