/*
 * Feeds a speed meter pairs of a time in milliseconds and a running byte total, then checks the
 * rate it reports. The meter works on totals, not increments, so a total that stops growing reads
 * as zero once the window has moved past the last growth.
 */
#include "speed_meter.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

TEST(SpeedMeter, SteadyRate) {
  SpeedMeter m;
  EXPECT_EQ(m.BytesPerSecond(), 0);
  for (int t = 0; t <= 5000; t += 200)
    m.Sample(t, std::int64_t{t} * 1000);  // 1 MB/s
  EXPECT_DOUBLE_EQ(m.BytesPerSecond(), 1'000'000);
}

TEST(SpeedMeter, AveragesOverAboutThreeSeconds) {
  SpeedMeter m;
  std::int64_t bytes = 0;
  // The ten samples from 8,200 to 10,000 add 200,000 bytes each, so the total stays 0 until 8,000
  // and ends at 2,000,000.
  for (int t = 0; t <= 10000; t += 200) {
    if (t > 8000)
      bytes += 200'000;  // 1 MB/s for the last 2 s only
    m.Sample(t, bytes);
  }
  // 2 MB over the 3 s window.
  EXPECT_NEAR(m.BytesPerSecond(), 2'000'000 / 3.0, 1.0);
}

TEST(SpeedMeter, FallsToZeroWhenDataStops) {
  SpeedMeter m;
  for (int t = 0; t <= 2000; t += 200)
    m.Sample(t, std::int64_t{t} * 1000);
  EXPECT_GT(m.BytesPerSecond(), 0);
  for (int t = 2200; t <= 6000; t += 200)
    m.Sample(t, 2'000'000);
  EXPECT_EQ(m.BytesPerSecond(), 0);
}

TEST(SpeedMeter, ResetAndClockGoingBack) {
  SpeedMeter m;
  m.Sample(1000, 0);
  m.Sample(2000, 5000);
  EXPECT_DOUBLE_EQ(m.BytesPerSecond(), 5000);
  m.Sample(500, 6000);  // earlier than the last sample: start again
  EXPECT_EQ(m.BytesPerSecond(), 0);
  m.Reset();
  m.Sample(0, 0);
  EXPECT_EQ(m.BytesPerSecond(), 0);
}

}  // namespace
}  // namespace kavrin::engine
