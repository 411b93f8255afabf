// Drives libxldl.so through its seven calls the way a program does: builds
// parameter blocks, decodes information blocks, waits (bounded) for a task
// to end. It reads the layouts of xldl_blocks.h on its own rather than
// through the engine client, so that the engine's tests never share a
// misreading of a block with the client they would then not catch.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace kavrin::test {

struct TaskOptions {
  std::string url;
  std::filesystem::path folder;
  std::string fileName;  // UTF-8
  std::string referer;
  std::string cookie;
  bool oneConnection = false;
  bool overwrite = false;
  bool startOver = false;
};

struct Info {
  bool ok = false;  // the query returned non-zero
  std::int32_t status = -1;
  std::int32_t connections = 0;
  std::string fileName;  // UTF-8
  std::int64_t total = 0;
  std::int64_t downloaded = 0;
  float fraction = 0;
  std::int32_t error = 0;
  std::int32_t httpStatus = 0;
  std::int64_t elapsedMs = 0;
  std::int64_t resumed = 0;
  std::int64_t written = 0;
  std::int32_t speed = 0;
  std::int32_t retries = 0;
  std::int32_t maxConnections = 0;
  bool rangeSupported = false;
};

std::uint32_t CreateTask(const TaskOptions& options);
// Creates a task for url saved as fileName in folder and starts it; the
// handle, 0 when no task was made.
std::uint32_t StartTask(const std::string& url, const std::filesystem::path& folder,
                        const std::string& fileName);
Info Query(std::uint32_t task);
// Polls until the task fails or completes, or the time is up (then the
// last state seen).
Info WaitForEnd(std::uint32_t task, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Polls until pred(info) holds; false when the time is up.
template <typename Pred>
bool WaitUntil(std::uint32_t task, Pred pred,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred(Query(task)))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::u16string ToUtf16(const std::string& ascii);

}  // namespace kavrin::test
