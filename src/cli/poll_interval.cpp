#include "cli/poll_interval.h"

#include <algorithm>

namespace kavrin::cli {

std::chrono::milliseconds NextPoll(std::chrono::milliseconds nearestEnd,
                                   std::chrono::milliseconds redraw) {
  return std::clamp(nearestEnd / 4, kShortestPoll, std::min(kLongestPoll, redraw));
}

std::chrono::milliseconds TimeToEnd(const PollView& view) {
  // Without a size or a speed the end could come at any moment: a few
  // polls a second still see it soon.
  if (view.bytesLeft < 0 || view.bytesPerSecond <= 0)
    return kUnknownEnd;
  return std::chrono::milliseconds(view.bytesLeft * 1000 / view.bytesPerSecond);
}

}  // namespace kavrin::cli
