// Tasks driven on a TransferLoop of the test's own, as the seven calls
// drive them, and bounded waits for what their snapshots show.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "task.h"
#include "transfer_loop.h"
#include "utf.h"

namespace kavrin::test {

// Builds a task on the loop's own context, posts Add and then Start for it, and returns without
// waiting for either to take effect. The waits below then poll the task's snapshots from the
// calling thread.
inline std::shared_ptr<engine::Task> StartTask(engine::TransferLoop& loop, std::uint32_t id,
                                       const std::string& url,
                                       const std::filesystem::path& folder,
                                       bool oneConnection = false) {
  engine::TaskParams params;
  params.url = engine::Utf8ToUtf16Lossy(url);
  params.saveFolder = engine::Utf8ToUtf16Lossy(folder.string());
  // Fixed whatever the URL, so tests look for the result at folder / "f.bin".
  params.fileName = u"f.bin";
  params.oneConnection = oneConnection;
  auto task = std::make_shared<engine::Task>(id, std::move(params), loop.context());
  loop.Post({engine::Command::Kind::Add, task});
  loop.Post({engine::Command::Kind::Start, task});
  return task;
}

// Each poll tests a fresh snapshot, so a state lasting under 10 ms can be missed. With a limit of
// zero, pred is never asked and the result is false.
template <typename Pred>
bool WaitFor(const engine::Task& task, Pred pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred(task.Snapshot()))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Matches this status alone: waiting for complete on a task that failed uses up the whole limit.
inline bool WaitForStatus(const engine::Task& task, std::int32_t status,
                          std::chrono::milliseconds limit) {
  return WaitFor(
      task, [&](const engine::TaskSnapshot& s) { return s.status == status; }, limit);
}

}  // namespace kavrin::test
