// Download speed as a moving average over a time window (about 3 s): the
// bytes gained between the oldest sample still inside the window and the
// newest one, over the time between them. Pure: times come in as milliseconds
// from any fixed origin; sample a few times a second.
#pragma once

#include <cstdint>
#include <deque>

namespace kavrin::engine {

class SpeedMeter {
 public:
  explicit SpeedMeter(std::int64_t windowMs = 3000) : windowMs_(windowMs) {}

  // totalBytes: bytes received so far (never decreasing between Resets).
  void Sample(std::int64_t nowMs, std::int64_t totalBytes);
  double BytesPerSecond() const;
  void Reset() { samples_.clear(); }

 private:
  struct Point {
    std::int64_t ms;
    std::int64_t bytes;
  };
  std::int64_t windowMs_;
  std::deque<Point> samples_;
};

}  // namespace kavrin::engine
