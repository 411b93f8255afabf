#include "part_claims.h"

#include "file_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kavrin::engine {
namespace {

// A holder that hands over only when not busy and the link is its own.
struct Holder {
  std::string link;
  bool busy = false;
  int asked = 0;
  bool letGo = false;
  // The callback keeps a plain pointer to this Holder, so the Holder must neither move nor go away
  // while the claims may still ask it.
  PartClaims::Yield Yield() {
    return [this](const std::string& asker) -> std::optional<PartHandover> {
      ++asked;
      // An empty asker link matches any holder, but a busy holder refuses even that.
      if (busy || (!asker.empty() && asker != link))
        return std::nullopt;
      letGo = true;
      PartHandover h;
      h.record.link = link;
      return h;
    };
  }
};

TEST(PartClaims, AFreeFileGoesToTheFirstClaimant) {
  PartClaims claims;
  Holder a{"l"};
  auto taken = claims.Claim("/d/f.part", 1, "l", a.Yield());
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->free);
  EXPECT_FALSE(taken->handover);
  EXPECT_EQ(claims.Holder("/d/f.part"), 1u);
  EXPECT_FALSE(claims.Holder("/d/g.part"));
  // Claiming again is no conflict with oneself.
  EXPECT_TRUE(claims.Claim("/d/f.part", 1, "l", a.Yield()));
  // Neither the first claim nor the repeated one by the same task goes through the callback.
  EXPECT_EQ(a.asked, 0);
}

struct TakeOverCase {
  const char* label;
  bool busy;
  std::string holderLink;
  std::string askerLink;  // empty: any link
  bool handedOver;
};

void PrintTo(const TakeOverCase& c, std::ostream* os) {
  *os << c.label;
}

class PartClaimsTakeOver : public ::testing::TestWithParam<TakeOverCase> {};

TEST_P(PartClaimsTakeOver, OnlyAnIdleHolderOfTheSameLinkLetsGo) {
  const auto& c = GetParam();
  PartClaims claims;
  Holder a{c.holderLink, c.busy};
  ASSERT_TRUE(claims.Claim("/d/f.part", 1, c.holderLink, a.Yield()));
  Holder b{c.askerLink};
  auto taken = claims.Claim("/d/f.part", 2, c.askerLink, b.Yield());
  // The holder is asked exactly once, also when it refuses.
  EXPECT_EQ(a.asked, 1);
  EXPECT_EQ(taken.has_value(), c.handedOver);
  EXPECT_EQ(a.letGo, c.handedOver);
  // A refusal leaves the path with task 1; the failed claim of task 2 must not replace it.
  EXPECT_EQ(claims.Holder("/d/f.part"), c.handedOver ? 2u : 1u);
  if (taken) {
    EXPECT_FALSE(taken->free);
    ASSERT_TRUE(taken->handover);
    EXPECT_EQ(taken->handover->record.link, c.holderLink);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PartClaimsTakeOver,
                         ::testing::Values(TakeOverCase{"paused_same_link", false, "l", "l", true},
                                           TakeOverCase{"running", true, "l", "l", false},
                                           TakeOverCase{"paused_other_link", false, "l", "m",
                                                        false},
                                           TakeOverCase{"paused_any_link", false, "l", "", true}));

TEST(PartClaims, OnlyTheHolderReleases) {
  PartClaims claims;
  Holder a{"l"}, b{"l"};
  ASSERT_TRUE(claims.Claim("/d/f.part", 1, "l", a.Yield()));
  // Task 2 does not hold the path, so its release must leave task 1 in place.
  claims.Release("/d/f.part", 2);
  EXPECT_EQ(claims.Holder("/d/f.part"), 1u);
  claims.Release("/d/f.part", 1);
  EXPECT_FALSE(claims.Holder("/d/f.part"));
  auto taken = claims.Claim("/d/f.part", 2, "l", b.Yield());
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->free);
  EXPECT_EQ(a.asked, 0);
}

// A released file the writer still holds open is found by the next
// claimant, so it is reused rather than locked against.
TEST(PartClaims, AFileStillOpenIsHandedToTheNextClaimant) {
  PartClaims claims;
  Holder a{"l"}, b{"l"}, c{"l"};
  // No real file is needed: the test only compares which object comes back.
  auto file = std::make_shared<PartFile>(nullptr, "f", OpenFile());
  ASSERT_TRUE(claims.Claim("/d/f.part", 1, "l", a.Yield()));
  claims.Release("/d/f.part", 1, file);
  EXPECT_FALSE(claims.Holder("/d/f.part"));
  auto taken = claims.Claim("/d/f.part", 2, "l", b.Yield());
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->free);
  EXPECT_EQ(taken->lingering, file);
  // Once closed it is forgotten.
  claims.Release("/d/f.part", 2, file);
  file.reset();
  // The claim result shares ownership of the file, so both pointers must be dropped before it is
  // really gone. That the next claim then finds nothing shows that the claims do not keep the file
  // alive themselves.
  taken.reset();
  auto later = claims.Claim("/d/f.part", 3, "l", c.Yield());
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->lingering);
  EXPECT_EQ(a.asked + b.asked, 0);
}

// After a handover the old holder is asked no more: the new one is.
TEST(PartClaims, TheNewHolderAnswersNextTime) {
  PartClaims claims;
  // Being busy does not stop b from claiming; it only makes b refuse when task 3 asks later.
  Holder a{"l"}, b{"l", true}, c{"l"};
  ASSERT_TRUE(claims.Claim("/d/f.part", 1, "l", a.Yield()));
  ASSERT_TRUE(claims.Claim("/d/f.part", 2, "l", b.Yield()));
  EXPECT_FALSE(claims.Claim("/d/f.part", 3, "l", c.Yield()));
  EXPECT_EQ(a.asked, 1);
  EXPECT_EQ(b.asked, 1);
  claims.Release("/d/f.part", 1);  // the old holder's late release changes nothing
  EXPECT_EQ(claims.Holder("/d/f.part"), 2u);
}

// Off the loop a held file is never asked for, even from a holder that
// would let go: the asking waits for the loop.
TEST(PartClaims, AClaimOffTheLoopAsksNoHolder) {
  PartClaims claims;
  Holder a{"l"}, b{"l"};
  ASSERT_TRUE(claims.ClaimFree("/d/f.part", 1, a.Yield()));
  EXPECT_FALSE(claims.ClaimFree("/d/f.part", 2, b.Yield()));
  EXPECT_EQ(a.asked, 0);
  EXPECT_EQ(claims.Holder("/d/f.part"), 1u);
  // Its own claim and a free one are taken as by Claim.
  EXPECT_TRUE(claims.ClaimFree("/d/f.part", 1, a.Yield()));
  claims.Release("/d/f.part", 1);
  auto taken = claims.ClaimFree("/d/f.part", 2, b.Yield());
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->free);
  EXPECT_EQ(claims.Holder("/d/f.part"), 2u);
}

// Claims from many threads at once: each key has one holder, and every
// claimant of a key but the first is refused until it is let go.
TEST(PartClaims, ThreadsClaimingAtOnceGetOneHolderPerKey) {
  PartClaims claims;
  constexpr int kThreads = 8;
  constexpr int kKeys = 200;
  std::atomic<int> won[kKeys] = {};
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        if (claims.ClaimFree("/d/" + std::to_string(k), static_cast<std::uint32_t>(t), {}))
          ++won[k];
      }
    });
  }
  for (auto& th : threads)
    th.join();
  for (int k = 0; k < kKeys; ++k) {
    EXPECT_EQ(won[k].load(), 1) << "key " << k;
    EXPECT_TRUE(claims.Holder("/d/" + std::to_string(k)));
  }
}

}  // namespace
}  // namespace kavrin::engine
