// Answers that are not what they claim: a range answer that runs on past
// its range, ranges compressed each on their own, header blocks without
// end, bodies cut after a byte every time. Such a download ends with the
// server's bytes or fails with a code that says why: the file is never a mix
// called complete, and no task runs forever.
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

// A header block no real server sends, in one line libcurl cannot hold or
// in many short ones it would read on and on: a bad answer, said so, not an
// internal error.
struct HeaderBombCase {
  const char* name;
  std::int64_t bytes;
  std::int64_t line;
};

void PrintTo(const HeaderBombCase& c, std::ostream* os) {
  *os << c.name;
}

class HeaderBomb : public EngineTest, public ::testing::WithParamInterface<HeaderBombCase> {};

TEST_P(HeaderBomb, FailsAsABadResponse) {
  Behaviour b;
  b.headerPadding = GetParam().bytes;
  b.paddingLine = GetParam().line;
  server_.Put("/f.bin", RandomBytes(64 * 1024, 45), b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_BAD_RESPONSE);
  EXPECT_EQ(server_.RequestCount("/f.bin"), 1);  // not asked again
  EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderBomb,
                         ::testing::Values(HeaderBombCase{"OneLongLine", 200 * 1024, 200 * 1024},
                                           HeaderBombCase{"ManyLines", 1024 * 1024, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Large but sane headers (a big cookie) are no bomb.
TEST_F(EngineTest, LargeHeadersBelowTheLimitAreFine) {
  const std::string body = RandomBytes(3 * MiB, 46);
  Behaviour b;
  b.headerPadding = 64 * 1024;
  b.paddingLine = 8 * 1024;
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
}

// A server that sends a byte and hangs up, on every request: each retry
// keeps a byte, too little to count as progress, so the task ends with its
// own code after a bounded number of requests instead of running forever.
TEST_F(EngineTest, RetriesThatKeepNextToNothingEnd) {
  Behaviour b;
  b.cutAfter = 1;
  b.cutTimes = 1 << 30;
  server_.Put("/f.bin", RandomBytes(4 * MiB, 47), b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_NO_PROGRESS);
  // Ten failures in a row end it; a few more may be in flight on other
  // connections when the last one fails.
  EXPECT_LE(server_.RequestCount("/f.bin"), 10 + 8);
}

// Requests that each keep enough are progress, however often they are cut.
TEST_F(EngineTest, CutsAfterRealProgressAreRiddenOut) {
  const std::string body = RandomBytes(4 * MiB, 48);
  Behaviour b;
  b.cutAfter = 200 * 1024;
  b.cutTimes = 40;  // far more than ten in a row
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")), std::chrono::seconds(120));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_GE(info.retries, 10);
}

}  // namespace
}  // namespace kavrin::test
