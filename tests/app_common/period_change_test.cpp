/*
 * Runs DecidePeriodChange over pairs of current and requested period and compares the action and
 * the resulting period. Zero is the stopped state and negative requests count as zero: from 1000,
 * -5 stops and gives 0, while from 0, -1 does nothing.
 */
#include "app_common/period_change.h"

#include <gtest/gtest.h>

#include <climits>

namespace kavrin {
namespace {

struct ChangeCase {
  int current;
  int requested;
  PeriodChange::Action action;
  int period;
};

TEST(PeriodChangeTest, DecidesFromTheCurrentAndTheRequestedPeriod) {
  using A = PeriodChange::Action;
  const ChangeCase cases[] = {
      {0, 0, A::kNothing, 0},         {0, -1, A::kNothing, 0},
      {0, INT_MIN, A::kNothing, 0},   {0, 1000, A::kStart, 1000},
      {1000, 1000, A::kNothing, 1000}, {1000, 500, A::kStart, 500},
      {1000, 0, A::kStop, 0},         {1000, -5, A::kStop, 0},
      {1000, INT_MIN, A::kStop, 0},   {500, INT_MAX, A::kStart, INT_MAX},
  };
  for (const ChangeCase& c : cases) {
    EXPECT_EQ(DecidePeriodChange(c.current, c.requested), (PeriodChange{c.action, c.period}))
        << c.current << " -> " << c.requested;
  }
}

}  // namespace
}  // namespace kavrin
