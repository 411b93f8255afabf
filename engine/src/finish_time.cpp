#include "finish_time.h"

#include <algorithm>

namespace kavrin::engine {

double FinishSeconds(std::int64_t bytesLeft, const std::vector<double>& speeds) {
  double sum = 0;
  int known = 0;
  for (const double s : speeds) {
    if (s > 0) {
      sum += s;
      ++known;
    }
  }
  if (bytesLeft <= 0 || known == 0)
    return 0;
  const double all = sum / known * static_cast<double>(speeds.size());
  return static_cast<double>(bytesLeft) / all;
}

bool SpeedsAgree(const std::vector<double>& speeds) {
  double low = 0;
  double high = 0;
  int known = 0;
  for (const double s : speeds) {
    if (s <= 0)
      continue;
    low = known ? std::min(low, s) : s;
    high = std::max(high, s);
    ++known;
  }
  return known < 2 || high <= 2 * low;
}

}  // namespace kavrin::engine
