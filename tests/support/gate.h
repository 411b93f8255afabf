// Holds whoever passes it until it is opened: a disk that takes its time,
// or one that hangs. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kavrin::test {

class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Waits (bounded) until someone is held.
  bool Held(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

// Declared after what the gate holds up: opens the gate before that ends
// (and waits for its threads), even when an assertion leaves a test early.
struct OpenOnExit {
  Gate& gate;
  ~OpenOnExit() { gate.Open(); }
};

}  // namespace kavrin::test
