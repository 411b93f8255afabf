// How long kavrin-get sleeps before it asks the engine about its downloads
// again. The engine calls have no way to wake a caller, so the program
// polls, but only as often as something can be due: a redraw of the
// progress line, or the end of the download nearest to its end, which the
// program should report soon after it happens.
#pragma once

#include <chrono>
#include <cstdint>

namespace kavrin::cli {

// One running download as last queried: bytes left (-1 while the size is
// unknown) and its speed in bytes per second.
struct PollView {
  std::int64_t bytesLeft = -1;
  std::int64_t bytesPerSecond = 0;
};

inline constexpr std::chrono::milliseconds kShortestPoll{10};
inline constexpr std::chrono::milliseconds kLongestPoll{250};
inline constexpr std::chrono::milliseconds kUnknownEnd{200};

// A quarter of the time the nearest download still needs, between
// kShortestPoll and kLongestPoll; at most redraw (the progress line's
// period) when it is redrawn in place.
std::chrono::milliseconds NextPoll(std::chrono::milliseconds nearestEnd,
                                   std::chrono::milliseconds redraw);
// When a download would end at its speed; kUnknownEnd without a size or a
// speed.
std::chrono::milliseconds TimeToEnd(const PollView& view);

}  // namespace kavrin::cli
