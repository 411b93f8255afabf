// Answers whose bodies are not what their headers say: a range answer that
// runs on past its range, ranges compressed each on their own. Whatever the
// framing, such a download ends with the server's bytes or not at all: the
// file is never a mix called complete.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

class OverrunningRange : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverrunningRange, WritesOnlyTheRangeAsked) {
  const std::string body = RandomBytes(16 * MiB, 41);
  Behaviour b;
  b.overrunBytes = 300 * 1024;  // past the next chunk's first bytes
  b.overrunFraming = GetParam();
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")), std::chrono::seconds(120));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_TRUE(info.rangeSupported);
}

INSTANTIATE_TEST_SUITE_P(Framings, OverrunningRange,
                         ::testing::Values("length", "close", "chunked"));

// A stored compressed file served with its encoding: every range is a
// slice of the same bytes, so the ranges are used and the file is the
// bytes served.
TEST_F(EngineTest, StoredCompressedFileUsesRangesAndKeepsItsBytes) {
  const std::string body = Gzip(RandomBytes(6 * MiB, 42));
  Behaviour b;
  b.contentEncoding = "gzip";
  server_.Put("/f.gz", body, b);
  Info info = WaitForEnd(Start(Options("/f.gz", "f.gz")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "f.gz"), Sha256(body));
  EXPECT_TRUE(info.rangeSupported);
  EXPECT_GT(server_.RequestCount("/f.gz"), 2);
}

// Ranges compressed each on its own fit nowhere in the file: the engine
// takes the whole body as the server sends it, on one connection.
TEST_F(EngineTest, RangesCompressedOnTheirOwnGiveTheWholeBodyAsServed) {
  const std::string body = RandomBytes(6 * MiB, 43);
  Behaviour b;
  b.gzipOnTheFly = true;
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(Gzip(body)));
  EXPECT_FALSE(info.rangeSupported);
  auto seen = server_.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().range.empty()) << seen.back().range;
}

// The same server behind a partial file of an earlier, plain answer: the
// bytes on disk cannot be continued with compressed ranges, so the
// download starts over and ends as the whole body served.
TEST_F(EngineTest, CompressedRangesNeverContinueAPartialFile) {
  const std::string body = RandomBytes(6 * MiB, 44);
  const std::uint32_t task = StartPausedTask(body, Slow(5));
  ASSERT_NE(task, 0u);
  Behaviour b;
  b.gzipOnTheFly = true;
  server_.Put("/f.bin", body, b);
  ASSERT_EQ(XL_StartTask(task), 1);
  Info info = WaitForEnd(task);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(Gzip(body)));
}

}  // namespace
}  // namespace kavrin::test
