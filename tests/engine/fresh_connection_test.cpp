// When a kept-alive connection counts as collapsed, and when as far below
// (a link that loses packets at random): well under the median of what
// fresh connections got, never on too little evidence, and not pulled by
// one fast outlier (the first connection alone on the link).
#include "fresh_connection.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavrin::engine {
namespace {

struct CollapseCase {
  const char* name;
  std::vector<double> fresh;
  double speed;
  bool collapsed;
  bool farBelow;
};

void PrintTo(const CollapseCase& c, std::ostream* os) {
  *os << c.name;
}

class Collapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(Collapse, IsUnderHalfTheFreshMedianAndFarBelowUnderAThird) {
  const auto& c = GetParam();
  FreshSpeeds fresh;
  for (double s : c.fresh)
    fresh.Add(s);
  EXPECT_EQ(fresh.Collapsed(c.speed), c.collapsed);
  EXPECT_EQ(fresh.FarBelow(c.speed), c.farBelow);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Collapse,
    ::testing::Values(
        CollapseCase{"NothingKnown", {}, 1, false, false},
        CollapseCase{"OneFreshIsNotEnough", {400}, 1, false, false},
        CollapseCase{"UnderHalf", {100, 400, 300}, 149, true, false},
        CollapseCase{"HalfIsNot", {100, 400, 300}, 150, false, false},
        CollapseCase{"UnderAThird", {100, 400, 300}, 99, true, true},
        CollapseCase{"AThirdIsNot", {100, 400, 300}, 100, true, false},
        CollapseCase{"NoSpeed", {100, 400, 300}, 0, false, false},
        CollapseCase{"EvenCountTakesTheUpperMiddle", {100, 200, 300, 400}, 140, true, false},
        CollapseCase{"EvenCountAboveHalf", {100, 200, 300, 400}, 160, false, false},
        CollapseCase{"OneFastOutlierDoesNotCount", {2000, 300, 300}, 200, false, false},
        CollapseCase{"EvenlyCappedLinks", {1000, 1000, 990, 1010}, 980, false, false},
        // A full link shared without loss: one flow at half the others.
        CollapseCase{"SharedFullLink", {1400, 1300, 700, 1350}, 500, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrin::engine
