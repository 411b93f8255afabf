#include "fresh_connection.h"

#include <algorithm>

namespace kavrin::engine {

namespace {
constexpr double kCollapsedShare = 0.5;
}

bool FreshSpeeds::Collapsed(double bytesPerSecond) const {
  if (speeds_.size() < 2 || bytesPerSecond <= 0)
    return false;
  std::vector<double> sorted = speeds_;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return bytesPerSecond < kCollapsedShare * *middle;
}

}  // namespace kavrin::engine
