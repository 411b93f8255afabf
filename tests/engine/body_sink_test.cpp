// The batch a connection fills: bytes land at their file offsets in full
// batches, a chunk is taken whole or not at all, and buffers go back.
#include "body_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin::engine {
namespace {

struct Written {
  std::int64_t offset;
  std::string bytes;
};

class BodySinkTest : public ::testing::Test {
 protected:
  BodySink::Submit Collect() {
    return [this](Buffer b) {
      written_.push_back({b.offset, std::string(b.data.get(), b.used)});
      pool_.Release(std::move(b));
    };
  }
  BufferPool pool_{8, 2, nullptr};
  std::vector<Written> written_;
};

TEST_F(BodySinkTest, FullBatchesGoAtTheirOffsetsAndFlushSendsTheRest) {
  BodySink sink(pool_);
  ASSERT_TRUE(sink.Take(100, "abcdefghij", 10, Collect()));  // spans two batches
  ASSERT_TRUE(sink.Take(110, "klm", 3, Collect()));
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0].offset, 100);
  EXPECT_EQ(written_[0].bytes, "abcdefgh");
  sink.Flush(Collect());
  ASSERT_EQ(written_.size(), 2u);
  EXPECT_EQ(written_[1].offset, 108);
  EXPECT_EQ(written_[1].bytes, "ijklm");
  sink.Flush(Collect());  // nothing left: nothing sent
  EXPECT_EQ(written_.size(), 2u);
  EXPECT_EQ(pool_.Available(), 2u);
}

// With too few buffers free nothing is copied, so the same chunk can come
// again once a buffer is back.
TEST_F(BodySinkTest, AChunkIsTakenWholeOrNotAtAll) {
  BodySink sink(pool_);
  auto held = pool_.Acquire();
  ASSERT_TRUE(held);
  EXPECT_FALSE(sink.Take(0, "0123456789", 10, Collect()));  // needs two, one is free
  EXPECT_EQ(pool_.Available(), 1u);
  EXPECT_TRUE(written_.empty());
  pool_.Release(std::move(*held));
  ASSERT_TRUE(sink.Take(0, "0123456789", 10, Collect()));
  sink.Flush(Collect());
  ASSERT_EQ(written_.size(), 2u);
  EXPECT_EQ(written_[0].bytes + written_[1].bytes, "0123456789");
  EXPECT_EQ(written_[1].offset, 8);
}

TEST_F(BodySinkTest, DiscardAndDestructionGiveTheBufferBack) {
  {
    BodySink sink(pool_);
    ASSERT_TRUE(sink.Take(0, "abc", 3, Collect()));
    EXPECT_EQ(pool_.Available(), 1u);
    sink.Discard();
    EXPECT_EQ(pool_.Available(), 2u);
    ASSERT_TRUE(sink.Take(0, "abc", 3, Collect()));
  }
  EXPECT_EQ(pool_.Available(), 2u);
  EXPECT_TRUE(written_.empty());  // neither wrote anything
}

}  // namespace
}  // namespace kavrin::engine
