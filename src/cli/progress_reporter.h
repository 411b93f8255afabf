// Shows progress on stderr: a line redrawn in place on a terminal, otherwise
// a plain line every few seconds so that logs stay short.
#pragma once

#include <chrono>

#include "cli/progress_view.h"

namespace kavrin::cli {

class ProgressReporter {
 public:
  explicit ProgressReporter(bool terminal) : terminal_(terminal) {}
  ~ProgressReporter() { End(); }
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void Update(const ProgressSnapshot& snapshot);
  // Ends a redrawn line so that the next message starts on its own.
  void End();
  // How often the line may change.
  std::chrono::milliseconds Period() const;

 private:
  bool terminal_;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
  std::chrono::steady_clock::time_point lastPlain_ = std::chrono::steady_clock::now();
};

}  // namespace kavrin::cli
