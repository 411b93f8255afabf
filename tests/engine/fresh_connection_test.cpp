// When a kept-alive connection counts as collapsed: well under the median
// of what fresh connections got, never on too little evidence, and not
// pulled by one fast outlier (the first connection alone on the link).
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
};

void PrintTo(const CollapseCase& c, std::ostream* os) {
  *os << c.name;
}

class Collapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(Collapse, IsUnderHalfTheFreshMedian) {
  const auto& c = GetParam();
  FreshSpeeds fresh;
  for (double s : c.fresh)
    fresh.Add(s);
  EXPECT_EQ(fresh.Collapsed(c.speed), c.collapsed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Collapse,
    ::testing::Values(CollapseCase{"NothingKnown", {}, 1, false},
                      CollapseCase{"OneFreshIsNotEnough", {400}, 1, false},
                      CollapseCase{"UnderHalf", {100, 400, 300}, 149, true},
                      CollapseCase{"HalfIsNot", {100, 400, 300}, 150, false},
                      CollapseCase{"NoSpeed", {100, 400, 300}, 0, false},
                      CollapseCase{"EvenCountTakesTheUpperMiddle", {100, 200, 300, 400}, 140, true},
                      CollapseCase{"EvenCountAboveHalf", {100, 200, 300, 400}, 160, false},
                      CollapseCase{"OneFastOutlierDoesNotCount", {2000, 300, 300}, 200, false},
                      CollapseCase{"EvenlyCappedLinks", {1000, 1000, 990, 1010}, 980, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrin::engine
