#include "cli/progress_reporter.h"

#include <cstdio>

#include "cli/platform.h"

namespace kavrin::cli {
namespace {

constexpr auto kPlainInterval = std::chrono::seconds(5);
// Often enough to look live, seldom enough not to flood a slow terminal.
constexpr auto kRedrawInterval = std::chrono::milliseconds(150);

}  // namespace

void ProgressReporter::Update(const ProgressSnapshot& snapshot) {
  auto now = std::chrono::steady_clock::now();
  if (terminal_) {
    if (now - lastDrawn_ < kRedrawInterval)
      return;
    lastDrawn_ = now;
    std::string line = TerminalLine(snapshot, StderrTerminalWidth());
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    lineOpen_ = true;
    return;
  }
  if (now - lastPlain_ < kPlainInterval)
    return;
  lastPlain_ = now;
  std::fprintf(stderr, "%s\n", PlainLine(snapshot).c_str());
}

void ProgressReporter::End() {
  if (!lineOpen_)
    return;
  std::fputc('\n', stderr);
  lineOpen_ = false;
}

std::chrono::milliseconds ProgressReporter::Period() const {
  return terminal_ ? std::chrono::duration_cast<std::chrono::milliseconds>(kRedrawInterval)
                   : std::chrono::duration_cast<std::chrono::milliseconds>(kPlainInterval);
}

}  // namespace kavrin::cli
