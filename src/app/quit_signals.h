// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, kill) end the run the way the
// close box does: the handler runs on the window thread through the event
// loop, so the engine is shut down and the exit cleanup runs.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kavrin {

// One per process; restores the default actions when destroyed.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> onQuit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> onQuit_;
  int fds_[2] = {-1, -1};  // the handler writes to [1], the loop reads [0]
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kavrin
