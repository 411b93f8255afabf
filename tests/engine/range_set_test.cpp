/*
 * Checks RangeSet, which keeps byte ranges sorted, merged and free of empty ones. A table adds
 * ranges in a given order and compares the whole result; a second test asks one set for its size,
 * gaps and coverage and then clips it.
 */
#include "range_set.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

using Ranges = std::vector<ByteRange>;

// Ranges are half-open: {0, 10} holds bytes 0 to 9, so {10, 20} touches it without overlap and the
// two become {0, 20}.
struct AddCase {
  Ranges added;
  Ranges expected;
};

void PrintTo(const AddCase& c, std::ostream* os) {
  for (const auto& r : c.added)
    *os << "[" << r.begin << "," << r.end << ")";
}

class RangeSetAdd : public ::testing::TestWithParam<AddCase> {};

TEST_P(RangeSetAdd, MergesSortsAndDropsEmpty) {
  RangeSet set;
  for (const auto& r : GetParam().added)
    set.Add(r);
  EXPECT_EQ(set.ranges(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RangeSetAdd,
    ::testing::Values(AddCase{{{0, 10}}, {{0, 10}}}, AddCase{{{5, 5}, {7, 3}}, {}},
                      AddCase{{{10, 20}, {0, 5}}, {{0, 5}, {10, 20}}},
                      AddCase{{{0, 10}, {10, 20}}, {{0, 20}}},                    // touching
                      AddCase{{{0, 10}, {5, 15}}, {{0, 15}}},                     // overlapping
                      AddCase{{{0, 5}, {10, 15}, {20, 25}, {3, 22}}, {{0, 25}}},  // spans many
                      AddCase{{{0, 5}, {20, 25}, {10, 12}}, {{0, 5}, {10, 12}, {20, 25}}},
                      AddCase{{{10, 20}, {12, 15}}, {{10, 20}}}));  // inside

TEST(RangeSet, GapsSizeCoversClip) {
  RangeSet set({{10, 20}, {30, 40}});
  EXPECT_EQ(set.Size(), 20);
  EXPECT_EQ(set.Gaps(50), (Ranges{{0, 10}, {20, 30}, {40, 50}}));
  // Byte 35 lies inside {30, 40}, so no gap follows the one that ends at 30.
  EXPECT_EQ(set.Gaps(35), (Ranges{{0, 10}, {20, 30}}));
  EXPECT_EQ(RangeSet().Gaps(7), (Ranges{{0, 7}}));
  EXPECT_TRUE(set.Covers({12, 18}));
  // Both ends lie in the set, but bytes 20 to 29 between them do not.
  EXPECT_FALSE(set.Covers({15, 35}));
  set.ClipTo(35);
  EXPECT_EQ(set.ranges(), (Ranges{{10, 20}, {30, 35}}));
  set.ClipTo(5);
  EXPECT_TRUE(set.ranges().empty());
}

}  // namespace
}  // namespace kavrin::engine
