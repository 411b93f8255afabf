#include "speed_meter.h"

namespace kavrin::engine {

void SpeedMeter::Sample(std::int64_t nowMs, std::int64_t totalBytes) {
  if (!samples_.empty() && nowMs < samples_.back().ms)
    samples_.clear();  // clock went back
  samples_.push_back({nowMs, totalBytes});
  // Keep one sample at or before the window's start so the average spans the
  // whole window.
  while (samples_.size() > 2 && samples_[1].ms <= nowMs - windowMs_)
    samples_.pop_front();
}

double SpeedMeter::BytesPerSecond() const {
  if (samples_.size() < 2)
    return 0;
  const Point& a = samples_.front();
  const Point& b = samples_.back();
  if (b.ms <= a.ms || b.bytes < a.bytes)
    return 0;
  return static_cast<double>(b.bytes - a.bytes) * 1000.0 / static_cast<double>(b.ms - a.ms);
}

}  // namespace kavrin::engine
