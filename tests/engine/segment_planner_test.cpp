#include "segment_planner.h"

#include <gtest/gtest.h>

#include <map>

namespace kavrin::engine {
namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t KiB = 1 << 10;

double NoSpeed(int) {
  return 0;
}

// Every byte of [0, total) is in exactly one piece or finished range.
void ExpectExactCover(const SegmentPlanner& p, std::int64_t total, int pieces,
                      const RangeSet& finished = {}) {
  std::vector<int> hits(static_cast<size_t>(total / KiB), 0);
  for (const auto& r : finished.ranges()) {
    for (auto b = r.begin; b < r.end; b += KiB)
      ++hits[static_cast<size_t>(b / KiB)];
  }
  for (int i = 0; i < pieces; ++i) {
    const auto& x = p.piece(i);
    for (auto b = x.begin; b < x.end; b += KiB)
      ++hits[static_cast<size_t>(b / KiB)];
  }
  for (size_t k = 0; k < hits.size(); ++k)
    ASSERT_EQ(hits[k], 1) << "KiB block " << k;
}

TEST(SegmentPlanner, FirstOwnerGetsWholeFileThenOthersTakeHalves) {
  SegmentPlanner p(8 * MiB, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  EXPECT_EQ(p.piece(0).end, 8 * MiB);
  for (int owner = 2; owner <= 8; ++owner)
    ASSERT_TRUE(p.Assign(owner, NoSpeed)) << owner;
  // Halving the longest piece again and again gives eight equal pieces.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(p.piece(i).end - p.piece(i).begin, MiB) << i;
  ExpectExactCover(p, 8 * MiB, 8);
  EXPECT_EQ(p.OwnedCount(), 8);
}

TEST(SegmentPlanner, StealsFromThePieceThatWouldTakeLongest) {
  SegmentPlanner p(8 * MiB, {});
  p.Assign(1, NoSpeed);
  p.Assign(2, NoSpeed);  // [4, 8) MiB
  // Same bytes left, owner 2 ten times slower: its piece is split.
  std::map<int, double> speed{{1, 1000.0}, {2, 100.0}};
  auto speedOf = [&](int o) { return speed[o]; };
  auto taken = p.Assign(3, speedOf);
  ASSERT_TRUE(taken);
  EXPECT_EQ(p.piece(*taken).begin, 6 * MiB);
  EXPECT_EQ(p.piece(1).end, 6 * MiB);
  EXPECT_EQ(p.piece(0).end, 4 * MiB);
  // Progress counts: owner 1 far along is no longer the longest.
  p.Advance(0, 3 * MiB + 512 * KiB);
  speed = {{1, 100.0}, {2, 100.0}, {3, 100.0}};
  auto next = p.Assign(4, speedOf);
  ASSERT_TRUE(next);
  EXPECT_NE(*next, 0);
  EXPECT_EQ(p.piece(0).end, 4 * MiB);
}

struct EndGameCase {
  std::int64_t left;
  bool splits;
};

void PrintTo(const EndGameCase& c, std::ostream* os) {
  *os << c.left << " bytes left";
}

class SegmentPlannerEndGame : public ::testing::TestWithParam<EndGameCase> {};

TEST_P(SegmentPlannerEndGame, SplitsDownToAQuarterMebibyte) {
  const std::int64_t total = 4 * MiB;
  SegmentPlanner p(total, {});
  p.Assign(1, NoSpeed);
  p.Advance(0, total - GetParam().left);
  auto taken = p.Assign(2, NoSpeed, /*endGame=*/true);
  EXPECT_EQ(taken.has_value(), GetParam().splits);
  if (taken) {
    EXPECT_GE(p.piece(*taken).end - p.piece(*taken).begin, 256 * KiB);
    EXPECT_EQ(p.piece(0).end, p.piece(*taken).begin);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentPlannerEndGame,
                         ::testing::Values(EndGameCase{4 * MiB, true}, EndGameCase{MiB, true},
                                           EndGameCase{512 * KiB, true},
                                           EndGameCase{512 * KiB - 1, false},
                                           EndGameCase{300 * KiB, false}, EndGameCase{0, false}));

TEST(SegmentPlanner, NewConnectionsNeverTakeLessThanTheMinimumPiece) {
  SegmentPlanner p(3 * MiB, {});
  p.Assign(1, NoSpeed);
  auto second = p.Assign(2, NoSpeed);  // halves of 1.5 MiB
  ASSERT_TRUE(second);
  EXPECT_FALSE(p.Assign(3, NoSpeed));  // 768 KiB halves: too small to start a connection
  EXPECT_TRUE(p.Assign(3, NoSpeed, /*endGame=*/true));
}

TEST(SegmentPlanner, PrefersWholeMebibytePiecesWhileAnyIsLeft) {
  SegmentPlanner p(8 * MiB, {});
  p.Assign(1, NoSpeed);
  p.Assign(2, NoSpeed);               // [4, 8)
  p.Advance(0, 4 * MiB - 768 * KiB);  // owner 1 has 768 KiB left
  p.Advance(1, 0);
  auto taken = p.Assign(
      3, [](int o) { return o == 1 ? 1.0 : 1000.0; }, /*endGame=*/true);
  ASSERT_TRUE(taken);
  // Owner 1 would take longer, but its half is under 1 MiB; owner 2's is not.
  EXPECT_EQ(p.piece(*taken).begin, 6 * MiB);
}

TEST(SegmentPlanner, FinishedRangesAreNotPlannedAgain) {
  RangeSet finished({{0, MiB}, {3 * MiB, 5 * MiB}});
  SegmentPlanner p(6 * MiB, finished);
  EXPECT_EQ(p.Received(), 3 * MiB);
  auto a = p.Assign(1, NoSpeed);
  auto b = p.Assign(2, NoSpeed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(p.piece(*a).begin, MiB);
  EXPECT_EQ(p.piece(*a).end, 3 * MiB);
  EXPECT_EQ(p.piece(*b).begin, 5 * MiB);
  ExpectExactCover(p, 6 * MiB, 2, finished);
}

TEST(SegmentPlanner, ReleasedPieceContinuesAtItsCursor) {
  SegmentPlanner p(4 * MiB, {});
  p.Assign(1, NoSpeed);
  p.Advance(0, 100);
  p.Release(0);
  EXPECT_TRUE(p.HasUnownedWork());
  auto again = p.Assign(7, NoSpeed);
  ASSERT_EQ(again, 0);
  EXPECT_EQ(p.piece(0).cursor, 100);
  EXPECT_EQ(p.piece(0).owner, 7);
  EXPECT_EQ(p.Finished().ranges(), (std::vector<ByteRange>{{0, 100}}));
}

TEST(SegmentPlanner, CompleteOnlyWhenEveryByteIsReceived) {
  SegmentPlanner p(2 * MiB, {});
  p.Assign(1, NoSpeed);
  p.Assign(2, NoSpeed);
  p.Advance(0, MiB);
  EXPECT_FALSE(p.Complete());
  p.Advance(1, MiB - 1);
  EXPECT_FALSE(p.Complete());
  p.Advance(1, 5);  // clamps at the piece end
  EXPECT_TRUE(p.Complete());
  EXPECT_EQ(p.Received(), 2 * MiB);
  EXPECT_FALSE(p.Assign(3, NoSpeed));
}

TEST(SegmentPlanner, UnknownSizeIsOnePieceUntilTheBodyEnds) {
  SegmentPlanner p(-1, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  EXPECT_FALSE(p.Assign(2, NoSpeed));  // nothing to split without a size
  p.Advance(0, 12345);
  EXPECT_FALSE(p.Complete());
  p.EndOfBody(0);
  EXPECT_EQ(p.total(), 12345);
  EXPECT_TRUE(p.Complete());
}

TEST(SegmentPlanner, UnknownSizeContinuesAfterTheBytesFromTheStart) {
  // Resumed after a pause: [0, 1000) is on disk; a range not from 0 says
  // nothing about where the body goes on.
  for (auto [finished, from] :
       {std::pair{RangeSet({{0, 1000}}), 1000},
        std::pair{RangeSet({{0, 1000}, {2000, 3000}}), 1000}, std::pair{RangeSet({{10, 20}}), 0}}) {
    SegmentPlanner p(-1, finished);
    ASSERT_EQ(p.Assign(1, NoSpeed), 0);
    EXPECT_EQ(p.piece(0).cursor, from);
    EXPECT_EQ(p.Received(), from);
    p.Advance(0, 500);
    p.EndOfBody(0);
    EXPECT_EQ(p.total(), from + 500);
    EXPECT_TRUE(p.Complete());
    EXPECT_EQ(p.Finished().ranges(), (std::vector<ByteRange>{{0, from + 500}}));
  }
}

TEST(SegmentPlanner, EmptyFileIsCompleteAtOnce) {
  SegmentPlanner p(0, {});
  EXPECT_TRUE(p.Complete());
  EXPECT_FALSE(p.Assign(1, NoSpeed));
}

}  // namespace
}  // namespace kavrin::engine
