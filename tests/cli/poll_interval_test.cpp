#include "cli/poll_interval.h"

#include <gtest/gtest.h>

namespace kavrin::cli {
namespace {

using std::chrono::milliseconds;

TEST(PollIntervalTest, AQuarterOfTheNearestEndWithinItsBounds) {
  const struct {
    milliseconds nearestEnd;
    milliseconds redraw;
    milliseconds expected;
  } cases[] = {
      {milliseconds(400), milliseconds(5000), milliseconds(100)},
      {milliseconds(0), milliseconds(5000), kShortestPoll},        // due now: soon
      {milliseconds(20), milliseconds(5000), kShortestPoll},       // never busier than that
      {milliseconds(60000), milliseconds(5000), kLongestPoll},     // far off: rarely
      {milliseconds(60000), milliseconds(150), milliseconds(150)}, // a line redrawn in place
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextPoll(c.nearestEnd, c.redraw), c.expected)
        << c.nearestEnd.count() << " ms, redraw " << c.redraw.count() << " ms";
}

TEST(PollIntervalTest, TimeToEndFromBytesLeftAndSpeed) {
  const struct {
    PollView view;
    milliseconds expected;
  } cases[] = {
      {{1 << 20, 1 << 20}, milliseconds(1000)},
      {{0, 1 << 20}, milliseconds(0)},  // all in: the end is the writer's
      {{5000, 0}, kUnknownEnd},         // no speed yet
      {{-1, 1 << 20}, kUnknownEnd},     // no size
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeToEnd(c.view), c.expected) << c.view.bytesLeft << " at " << c.view.bytesPerSecond;
}

}  // namespace
}  // namespace kavrin::cli
