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

struct StealCase {
  const char* name;
  std::int64_t received;   // of the victim's 8 MiB piece
  std::int64_t requested;  // the victim's request end, from the piece start
  bool endGame;
  std::int64_t takenFrom;  // -1: nothing taken
};

void PrintTo(const StealCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentPlannerSteal : public ::testing::TestWithParam<StealCase> {};

TEST_P(SegmentPlannerSteal, SplitsOnlyPastTheRequestedEnd) {
  const auto& c = GetParam();
  SegmentPlanner p(8 * MiB, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  p.Advance(0, c.received);
  p.MarkRequested(0, c.requested);
  auto taken = p.Assign(2, NoSpeed, c.endGame);
  if (c.takenFrom < 0) {
    EXPECT_FALSE(taken);
    EXPECT_EQ(p.piece(0).end, 8 * MiB);
    return;
  }
  ASSERT_TRUE(taken);
  EXPECT_EQ(p.piece(*taken).begin, c.takenFrom);
  EXPECT_EQ(p.piece(*taken).end, 8 * MiB);
  EXPECT_EQ(p.piece(0).end, c.takenFrom);
  // What the victim asked for stays its own: its answer is never cut.
  EXPECT_GE(p.piece(0).end, p.piece(0).requested);
  ExpectExactCover(p, 8 * MiB, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPlannerSteal,
    ::testing::Values(StealCase{"NothingAskedHalves", 0, 0, false, 4 * MiB},
                      StealCase{"AskedBeforeTheMiddle", 0, 2 * MiB, false, 4 * MiB},
                      StealCase{"AskedPastTheMiddle", 0, 6 * MiB, false, 6 * MiB},
                      StealCase{"RestUnderAMebibyte", 0, 7 * MiB + KiB, false, -1},
                      StealCase{"RestUnderAMebibyteEndGame", 0, 7 * MiB + KiB, true, 7 * MiB + KiB},
                      StealCase{"EverythingAsked", MiB, 8 * MiB, true, -1},
                      StealCase{"EndGameRestTooSmall", 0, 8 * MiB - 256 * KiB + 1, true, -1},
                      StealCase{"HalfOfWhatIsLeft", 6 * MiB, 6 * MiB + KiB, true, 7 * MiB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentPlanner, ReleaseFreesWhatWasAskedButNotReceived) {
  SegmentPlanner p(8 * MiB, {});
  p.Assign(1, NoSpeed);
  p.MarkRequested(0, 8 * MiB);
  EXPECT_FALSE(p.Assign(2, NoSpeed));
  EXPECT_EQ(p.Unrequested(), 0);
  p.Advance(0, MiB);
  p.Release(0);  // the request failed: its unreceived bytes are free again
  EXPECT_EQ(p.piece(0).requested, MiB);
  EXPECT_EQ(p.Unrequested(), 7 * MiB);
  ASSERT_EQ(p.Assign(2, NoSpeed), 0);
  auto taken = p.Assign(3, NoSpeed);
  ASSERT_TRUE(taken);
  EXPECT_EQ(p.piece(*taken).begin, MiB + 7 * MiB / 2);
}

TEST(SegmentPlanner, MarkRequestedStaysInsideThePiece) {
  SegmentPlanner p(4 * MiB, {});
  p.Assign(1, NoSpeed);
  p.Advance(0, MiB);
  p.MarkRequested(0, 10 * MiB);
  EXPECT_EQ(p.piece(0).requested, 4 * MiB);
  p.MarkRequested(0, 0);
  EXPECT_EQ(p.piece(0).requested, MiB);
}

struct ChunkCase {
  const char* name;
  std::int64_t total;
  double speed;
  int connections;
  std::int64_t expectedEnd;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentPlannerChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(SegmentPlannerChunk, NextChunkEnd) {
  const auto& c = GetParam();
  SegmentPlanner p(c.total, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  EXPECT_EQ(p.NextChunkEnd(0, c.speed, c.connections), c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPlannerChunk,
    ::testing::Values(
        // Speed unknown: the first chunk.
        ChunkCase{"FirstChunk", 256 * MiB, 0, 1, 2 * MiB},
        // About a second of the connection's speed.
        ChunkCase{"OneSecond", 256 * MiB, 10.0 * MiB, 1, 10 * MiB},
        ChunkCase{"AtLeastAMebibyte", 256 * MiB, 1000, 1, MiB},
        ChunkCase{"AtMostTheCap", 256 * MiB, 500.0 * MiB, 1, 32 * MiB},
        // Half a share of what is unasked among 8: 64 MiB / 16.
        ChunkCase{"ShareNearTheEnd", 64 * MiB, 25.0 * MiB, 8, 4 * MiB},
        ChunkCase{"ShareNotBelowTheEndGamePiece", 2 * MiB, 25.0 * MiB, 8, 256 * KiB},
        // A tail under the end-game piece rides along.
        ChunkCase{"SmallTailRidesAlong", 2 * MiB + 100 * KiB, 0, 1, 2 * MiB + 100 * KiB},
        ChunkCase{"NeverPastThePiece", 300 * KiB, 0, 1, 300 * KiB}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests sized from the measured round trip and the time the whole
// download has left.
struct SizingCase {
  const char* name;
  std::int64_t total;
  double speed;
  int connections;
  double roundTrip;
  double finishSeconds;
  std::int64_t expectedEnd;
};

void PrintTo(const SizingCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentPlannerSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(SegmentPlannerSizing, NextChunkEnd) {
  const auto& c = GetParam();
  SegmentPlanner p(c.total, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  EXPECT_EQ(p.NextChunkEnd(0, c.speed, c.connections, c.roundTrip, c.finishSeconds),
            c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPlannerSizing,
    ::testing::Values(
        // 64 round trips of 100 ms at 1 MiB/s: 6.4 MiB, not one second's worth.
        SizingCase{"SixtyFourRoundTrips", 256 * MiB, 1.0 * MiB, 8, 0.1, 0, 6710886},
        // A short round trip leaves the second.
        SizingCase{"ShortRoundTripKeepsASecond", 256 * MiB, 10.0 * MiB, 1, 0.001, 0, 10 * MiB},
        SizingCase{"RoundTripsUpToTheCap", 256 * MiB, 10.0 * MiB, 1, 0.2, 0, 32 * MiB},
        // Near the end the share (8 MiB / 16) would be half a MiB, but a
        // request stays at least 8 round trips long.
        SizingCase{"NearTheEndEightRoundTrips", 8 * MiB, 1.0 * MiB, 8, 0.1, 0, 838860},
        // On a slow link: 8 round trips of 200 ms at 200 KiB/s.
        SizingCase{"NearTheEndSlowLink", 4 * MiB, 200.0 * KiB, 8, 0.2, 0, 327680},
        // Never under the end game's smallest piece, however short the link.
        SizingCase{"NearTheEndSmallestPiece", 4 * MiB, 100.0 * KiB, 8, 0.2, 0, 256 * KiB},
        // What it gets through in three quarters of the time left: 12 s of
        // 16 at 1 MiB/s, though the share near the end is far less.
        SizingCase{"ReachOfTheTimeLeft", 20 * MiB, 1.0 * MiB, 8, 0.1, 16, 12 * MiB},
        // A tail of under 8 round trips goes with it; a longer one stays.
        SizingCase{"ShortTailRidesAlong", 12 * MiB + 512 * KiB, 1.0 * MiB, 8, 0.1, 16,
                   12 * MiB + 512 * KiB},
        SizingCase{"LongerTailStays", 13 * MiB, 1.0 * MiB, 8, 0.1, 16, 12 * MiB},
        SizingCase{"ReachUpToTheCap", 256 * MiB, 10.0 * MiB, 8, 0.001, 100, 32 * MiB}),
    [](const auto& info) { return std::string(info.param.name); });

// The end game with everything asked for: who takes over which bytes.
struct TakeOverCase {
  const char* name;
  std::int64_t received;   // of the victim's 8 MiB piece
  std::int64_t requested;  // the victim's request end
  double victimSpeed;
  double ownSpeed;
  double delay;
  std::int64_t budget;
  std::int64_t takenFrom;  // -1: nothing taken
  std::int64_t resent;
};

void PrintTo(const TakeOverCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentPlannerTakeOver : public ::testing::TestWithParam<TakeOverCase> {};

TEST_P(SegmentPlannerTakeOver, TakesTheFarPartWithinTheBudget) {
  const auto& c = GetParam();
  SegmentPlanner p(8 * MiB, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  p.Advance(0, c.received);
  p.MarkRequested(0, c.requested);
  auto speedOf = [&](int o) { return o == 1 ? c.victimSpeed : 0.0; };
  // Lending never takes what was asked for; only a take-over does.
  EXPECT_EQ(p.Assign(2, speedOf, /*endGame=*/true).has_value(), c.requested < 8 * MiB - MiB / 2);
  SegmentPlanner q(8 * MiB, {});
  ASSERT_EQ(q.Assign(1, NoSpeed), 0);
  q.Advance(0, c.received);
  q.MarkRequested(0, c.requested);
  auto taken = q.TakeOver(2, speedOf, c.ownSpeed, c.delay, 0.1, c.budget);
  if (c.takenFrom < 0) {
    EXPECT_FALSE(taken);
    EXPECT_EQ(q.piece(0).end, 8 * MiB);
    return;
  }
  ASSERT_TRUE(taken);
  EXPECT_EQ(q.piece(taken->piece).begin, c.takenFrom);
  EXPECT_EQ(q.piece(taken->piece).end, 8 * MiB);
  EXPECT_EQ(q.piece(taken->piece).owner, 2);
  EXPECT_EQ(q.piece(0).end, c.takenFrom);
  EXPECT_LE(q.piece(0).requested, q.piece(0).end);
  EXPECT_EQ(taken->resent, c.resent);
  // The two pieces cover the victim's old one exactly.
  EXPECT_EQ(q.piece(0).begin, 0);
  EXPECT_EQ(q.Received(), c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPlannerTakeOver,
    ::testing::Values(
        // Equal speeds: both end together, the victim keeping the bytes it
        // gets while the new request starts. Its server sent about eight
        // round trips' worth past the cut.
        TakeOverCase{"EqualSpeedsShare", 0, 8 * MiB, 1.0 * MiB, 1.0 * MiB, 0.1, MiB, 4246732,
                     904396},
        // A collapsed answer keeps nothing: with nothing left it is cut at once.
        TakeOverCase{"CollapsedKeepsNothing", 6 * MiB, 8 * MiB, 1024, 1.0 * MiB, 0.1, MiB, 6 * MiB,
                     66355},
        // Unknown own speed: the mean of the others, here the victim's.
        TakeOverCase{"OwnSpeedUnknown", 0, 8 * MiB, 1.0 * MiB, 0, 0.1, MiB, 4246732, 904396},
        // Bytes nobody asked for yet cost nothing to take.
        TakeOverCase{"UnaskedBytesAreFree", 0, MiB, 1.0 * MiB, 1.0 * MiB, 0.1, 0, 4246732, 0},
        TakeOverCase{"OverTheBudget", 0, 8 * MiB, 1.0 * MiB, 1.0 * MiB, 0.1, 400 * KiB, -1, 0},
        // Not worth a request: 1 MiB at 10 MiB/s ends sooner than twice the
        // wait for a first byte and half a second.
        TakeOverCase{"EndsSoonAnyway", 7 * MiB, 8 * MiB, 10.0 * MiB, 10.0 * MiB, 0.1, MiB, -1, 0},
        // What the server sent past the cut would be more than a quarter of
        // what is taken.
        TakeOverCase{"ResentTooLargeAShare", 8 * MiB - 600 * KiB, 8 * MiB, 200.0 * KiB,
                     200.0 * KiB, 0.1, MiB, -1, 0},
        // Nothing known of an answer that has sent no byte yet.
        TakeOverCase{"NoByteYet", 0, 8 * MiB, 0, 1.0 * MiB, 0.1, MiB, -1, 0},
        TakeOverCase{"TooLittleLeft", 8 * MiB - 60 * KiB, 8 * MiB, 1024, 1.0 * MiB, 0.1, MiB, -1,
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentPlanner, TakeOverWaitsWhileWorkIsUnowned) {
  SegmentPlanner p(8 * MiB, {});
  p.Assign(1, NoSpeed);
  p.MarkRequested(0, 8 * MiB);
  p.Release(0);
  EXPECT_FALSE(p.TakeOver(2, [](int) { return 1000.0; }, 1000.0, 0.1, 0.1, MiB));
}

TEST(SegmentPlanner, UnknownSizeAsksToTheEnd) {
  SegmentPlanner p(-1, {});
  ASSERT_EQ(p.Assign(1, NoSpeed), 0);
  EXPECT_EQ(p.NextChunkEnd(0, 1000, 1), p.piece(0).end);
}

// Eight connections of different speeds ask in chunks and take over from
// each other until the file is done: no request is ever cut, no connection
// sits idle while bytes are left that nobody asked for, and the last chunks
// are small enough that the end comes soon after the ideal.
TEST(SegmentPlanner, EndGameKeepsEveryConnectionBusyWithoutCuttingAnyRequest) {
  const std::int64_t total = 64 * MiB;
  const int owners = 8;
  SegmentPlanner p(total, {});
  std::map<int, int> pieceOf;
  std::map<int, std::int64_t> askedEnd;
  // Owner o receives o x 16 KiB per round; a round is 1/128 s.
  auto step = [](int o) { return o * 16 * KiB; };
  auto speedOf = [&](int o) { return 128.0 * static_cast<double>(step(o)); };
  auto ask = [&](int o) {
    const int piece = pieceOf[o];
    askedEnd[o] = p.NextChunkEnd(piece, speedOf(o), owners);
    ASSERT_GT(askedEnd[o], p.piece(piece).cursor);
    p.MarkRequested(piece, askedEnd[o]);
  };
  for (int o = 1; o <= owners; ++o) {
    auto piece = p.Assign(o, NoSpeed);
    ASSERT_TRUE(piece) << o;
    pieceOf[o] = *piece;
    ask(o);
  }
  int idleWithWorkLeft = 0;
  int rounds = 0;
  for (int round = 0; !p.Complete(); ++round) {
    rounds = round + 1;
    ASSERT_LT(round, 100000);
    for (int o = 1; o <= owners; ++o) {
      if (!pieceOf.count(o)) {
        auto piece = p.Assign(o, speedOf, /*endGame=*/true);
        if (!piece) {
          if (p.Unrequested() >= 2 * MiB)
            ++idleWithWorkLeft;
          continue;
        }
        pieceOf[o] = *piece;
        ask(o);
      }
      const int piece = pieceOf[o];
      // The piece never shrinks under what its owner asked for.
      ASSERT_GE(p.piece(piece).end, askedEnd[o]);
      p.Advance(piece, std::min(step(o), askedEnd[o] - p.piece(piece).cursor));
      if (p.piece(piece).cursor < askedEnd[o])
        continue;
      if (p.piece(piece).cursor < p.piece(piece).end) {
        ask(o);
      } else {
        p.Release(piece);
        pieceOf.erase(o);
      }
    }
  }
  EXPECT_EQ(p.Received(), total);
  EXPECT_EQ(idleWithWorkLeft, 0);
  // The end game works: all eight together would need total / 576 KiB
  // rounds; the last chunks in flight cost little more than that.
  const double ideal = static_cast<double>(total) / (36 * 16 * KiB);
  EXPECT_LE(rounds, 1.15 * ideal);
}

TEST(SegmentPlanner, EmptyFileIsCompleteAtOnce) {
  SegmentPlanner p(0, {});
  EXPECT_TRUE(p.Complete());
  EXPECT_FALSE(p.Assign(1, NoSpeed));
}

}  // namespace
}  // namespace kavrin::engine
