#include "fresh_connection.h"

#include <algorithm>

namespace kavrin::engine {

namespace {
constexpr double kCollapsedShare = 0.5;
constexpr double kLossyShare = 1.0 / 3;
}

double FreshSpeeds::Median() const {
  if (speeds_.size() < 2)
    return 0;
  std::vector<double> sorted = speeds_;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

bool FreshSpeeds::Collapsed(double bytesPerSecond) const {
  return bytesPerSecond > 0 && bytesPerSecond < kCollapsedShare * Median();
}

bool FreshSpeeds::FarBelow(double bytesPerSecond) const {
  return bytesPerSecond > 0 && bytesPerSecond < kLossyShare * Median();
}

}  // namespace kavrin::engine
