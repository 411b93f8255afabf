// When the whole download would end, as the next request's size is worked
// out: a connection whose request was just armed has no speed yet and must
// not push the end further off (its requests then reached for every byte
// of their pieces, and a connection that slowed later held up the end);
// and whether the speeds are steady enough to reach for it at all.
#include "finish_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavrin::engine {
namespace {

struct FinishCase {
  const char* name;
  std::int64_t left;
  std::vector<double> speeds;
  double seconds;
};

void PrintTo(const FinishCase& c, std::ostream* os) {
  *os << c.name;
}

class Finish : public ::testing::TestWithParam<FinishCase> {};

TEST_P(Finish, IsWhatIsLeftAtTheSumOfSpeeds) {
  const auto& c = GetParam();
  EXPECT_DOUBLE_EQ(FinishSeconds(c.left, c.speeds), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Finish,
    ::testing::Values(FinishCase{"NothingLeft", 0, {1e6, 1e6}, 0},
                      FinishCase{"NoSpeedKnown", 8'000'000, {0, 0}, 0},
                      FinishCase{"NoConnection", 8'000'000, {}, 0},
                      FinishCase{"AllKnown", 8'000'000, {1e6, 3e6}, 2},
                      // Seven of eight just armed: at 2 MB/s each, not the
                      // one known alone (8 s).
                      FinishCase{"UnknownCountAtTheMean",
                                 16'000'000,
                                 {2e6, 0, 0, 0, 0, 0, 0, 0},
                                 1},
                      FinishCase{"MeanOfTheKnownOnes", 12'000'000, {1e6, 3e6, 0}, 2}),
    [](const auto& info) { return info.param.name; });

struct AgreeCase {
  const char* name;
  std::vector<double> speeds;
  bool agree;
};

void PrintTo(const AgreeCase& c, std::ostream* os) {
  *os << c.name;
}

class SpeedsAgreeTable : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(SpeedsAgreeTable, FastestAtMostTwiceTheSlowest) {
  EXPECT_EQ(SpeedsAgree(GetParam().speeds), GetParam().agree);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeedsAgreeTable,
    ::testing::Values(AgreeCase{"NoneKnown", {}, true}, AgreeCase{"OneKnown", {0, 500, 0}, true},
                      // Connections each capped at 1 MiB/s.
                      AgreeCase{"EvenlyCapped", {1.00e6, 0.97e6, 1.02e6, 0.99e6}, true},
                      AgreeCase{"TwiceIsStillSteady", {200, 400}, true},
                      AgreeCase{"JustOverTwice", {200, 401}, false},
                      // Fresh connections at 1 % loss: 100 to 500 KB/s side by side.
                      AgreeCase{"LossyStart", {480e3, 590e3, 140e3, 310e3}, false},
                      AgreeCase{"UnknownOnesDoNotCount", {0, 300, 0, 450}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavrin::engine
