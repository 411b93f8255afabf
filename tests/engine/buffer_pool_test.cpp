// The bounded buffer pool: what it hands out, and when it tells the
// transfer loop that buffers came back for connections that found none.
#include "buffer_pool.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

TEST(BufferPool, HandsOutAtMostItsBuffersAndCountsWhatIsLeft) {
  int told = 0;
  BufferPool pool(64, 2, [&] { ++told; });
  EXPECT_EQ(pool.Available(), 2u);
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pool.Available(), 0u);
  EXPECT_FALSE(pool.Acquire());
  pool.Release(std::move(*a));
  EXPECT_EQ(pool.Available(), 1u);
  EXPECT_EQ(told, 1);
}

// The loop resumes waiting connections a few at a time, as buffers come
// back: every return is announced until they are all served, then returns
// go quiet again.
TEST(BufferPool, AnnouncesEveryReturnUntilTheWaitersAreServed) {
  int told = 0;
  BufferPool pool(64, 2, [&] { ++told; });
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  ASSERT_TRUE(a && b);
  pool.Release(std::move(*a));
  EXPECT_EQ(told, 0);  // nobody waited
  a = pool.Acquire();
  ASSERT_TRUE(a);
  EXPECT_FALSE(pool.Acquire());  // now somebody waits
  pool.Release(std::move(*a));
  pool.Release(std::move(*b));
  EXPECT_EQ(told, 2);
  pool.Satisfied();
  auto c = pool.Acquire();
  ASSERT_TRUE(c);
  pool.Release(std::move(*c));
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace kavrin::engine
