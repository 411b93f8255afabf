// What the engine trusts from the network: the caller's Referer and Cookie
// reach only the origin of the link given, whatever the redirects; a file
// of unknown size survives pause and resume, continued only when the server
// proves it is the same file; a failure of the engine's own code ends its
// task with an error code and a trace line instead of leaving it running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

constexpr std::size_t MiB = 1 << 20;
const std::string kReferer = "http://page.test/where";
const std::string kCookie = "session=secret; lang=zh";

// One hop of a redirect chain: which server (0: the link's origin, 1:
// another port, so another origin) and path.
struct Hop {
  int server;
  std::string path;
};

struct ChainCase {
  const char* name;
  std::vector<Hop> hops;  // the last one serves the file
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

class SecretsFollowOrigin : public EngineTest, public ::testing::WithParamInterface<ChainCase> {
 protected:
  ScriptedServer other_;
  ScriptedServer& At(int server) { return server == 0 ? server_ : other_; }
};

TEST_P(SecretsFollowOrigin, OnlyTheLinksOriginGetsRefererAndCookie) {
  const auto& hops = GetParam().hops;
  const std::string body = RandomBytes(4 * MiB, 60);
  for (size_t i = 0; i + 1 < hops.size(); ++i) {
    Behaviour b;
    b.redirectTo = At(hops[i + 1].server).Url(hops[i + 1].path);
    At(hops[i].server).Put(hops[i].path, "", b);
  }
  Behaviour paced;  // slow enough that the file is split among connections
  paced.chunkDelayMs = 1;
  At(hops.back().server).Put(hops.back().path, body, paced);

  TaskOptions o = Options(hops.front().path);
  o.referer = kReferer;
  o.cookie = kCookie;
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_GE(At(hops.back().server).RequestCount(hops.back().path), 2);  // segmented
  for (const auto& r : server_.Requests()) {
    EXPECT_EQ(r.referer, kReferer) << r.path;
    EXPECT_EQ(r.cookie, kCookie) << r.path;
  }
  for (const auto& r : other_.Requests()) {
    EXPECT_EQ(r.referer, "") << r.path;
    EXPECT_EQ(r.cookie, "") << r.path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecretsFollowOrigin,
    ::testing::Values(ChainCase{"NoRedirect", {{0, "/f.bin"}}},
                      ChainCase{"SameOrigin", {{0, "/go"}, {0, "/f.bin"}}},
                      ChainCase{"OtherOrigin", {{0, "/go"}, {1, "/f.bin"}}},
                      ChainCase{"AwayAndBack", {{0, "/go"}, {1, "/via"}, {0, "/f.bin"}}},
                      ChainCase{"AwayTwice", {{0, "/go"}, {1, "/via"}, {1, "/f.bin"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, HeaderTextsCannotAddHeaders) {
  server_.Put("/f.bin", RandomBytes(MiB, 61));
  TaskOptions o = Options("/f.bin");
  o.referer = "http://page.test/\r\nX-Injected: 1";
  o.cookie = "a=b\r\nHost: elsewhere.test";
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  for (const auto& r : server_.Requests()) {
    EXPECT_EQ(r.referer, "http://page.test/");
    EXPECT_EQ(r.cookie, "a=b");
  }
}

// A server that never tells the size; after a pause the download continues
// by range only when the server showed ranges and a strong ETag.
struct UnknownSizeCase {
  const char* name;
  std::string framing;  // "chunked" or "close"
  bool ranges;
  std::string etag;  // empty: no validators at all
  bool continues;
};

void PrintTo(const UnknownSizeCase& c, std::ostream* os) {
  *os << c.name;
}

class UnknownSize : public EngineTest, public ::testing::WithParamInterface<UnknownSizeCase> {};

TEST_P(UnknownSize, PauseAndResumeNeverCrashAndKeepTheName) {
  const auto& c = GetParam();
  const std::string body = RandomBytes(2 * MiB + 77, 62);
  Behaviour b;
  b.unknownLength = c.framing;
  b.ignoreRange = !c.ranges;
  b.validators = !c.etag.empty();
  b.chunkDelayMs = 10;
  b.chunkBytes = 16 * 1024;
  server_.Put("/f.bin", body, b, c.etag);

  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > 256 * 1024; }));
  XL_StopTask(id);
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.status == XL_STATUS_PAUSED; }));
  const std::int64_t before = Query(id).downloaded;
  const size_t seenBefore = server_.Requests().size();
  // Pause and resume twice more, once at once, to hit every phase.
  XL_StartTask(id);
  XL_StopTask(id);
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.status == XL_STATUS_PAUSED; }));
  XL_StartTask(id);
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(info.total, static_cast<std::int64_t>(body.size()));

  bool continued = false;
  auto requests = server_.Requests();
  for (size_t i = seenBefore; i < requests.size(); ++i) {
    const auto& r = requests[i];
    if (!r.range.empty() && !r.range.starts_with("bytes=0-")) {
      continued = true;
      EXPECT_EQ(r.ifRange, c.etag);
    }
  }
  EXPECT_EQ(continued, c.continues) << "paused at " << before;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnknownSize,
    ::testing::Values(UnknownSizeCase{"ChunkedRangesStrongEtag", "chunked", true, "\"v1\"", true},
                      UnknownSizeCase{"CloseRangesStrongEtag", "close", true, "\"v1\"", true},
                      UnknownSizeCase{"ChunkedNoRanges", "chunked", false, "\"v1\"", false},
                      UnknownSizeCase{"ChunkedWeakEtag", "chunked", true, "W/\"v1\"", false},
                      UnknownSizeCase{"CloseNoValidators", "close", true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, MirrorsThatDisagreeGiveOneRequestOnOneConnection) {
  const std::string body = RandomBytes(4 * MiB, 64);
  Behaviour mirrors;
  mirrors.otherEtag = "\"m2\"";
  mirrors.chunkDelayMs = 1;
  server_.Put("/f.bin", body, mirrors, "\"m1\"");
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  // After the disagreement the task started over from byte 0 and kept to one
  // connection, which asked for the whole file. (The server may log a
  // request of the first attempt late, so the order of its log proves
  // nothing.)
  EXPECT_EQ(info.maxConnections, 1);
  auto requests = server_.Requests();
  EXPECT_GE(std::count_if(requests.begin(), requests.end(),
                          [](const SeenRequest& r) { return r.range.starts_with("bytes=0-"); }),
            2);
  EXPECT_GE(std::count_if(requests.begin(), requests.end(),
                          [](const SeenRequest& r) { return r.range == "bytes=0-"; }),
            1);
}

TEST_F(EngineTest, AFileThatNeverHoldsStillFailsWithItsOwnCode) {
  Behaviour unsteady;  // mirrors, and every answer is cut short
  unsteady.otherEtag = "\"m2\"";
  unsteady.cutAfter = 512 * 1024;
  unsteady.cutTimes = 1000;
  server_.Put("/f.bin", RandomBytes(3 * MiB, 65), unsteady, "\"m1\"");
  Info info = WaitForEnd(Start(Options("/f.bin")));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_UNSTABLE_FILE);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));
}

// Sends this process's stderr to a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::filesystem::path& file) : path_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrToFile() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path path_;
  int saved_ = -1;
};

struct FaultCase {
  const char* name;
  std::string where;  // KAVRIN_FAULT
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class InternalFault : public EngineTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    UseTestTimings();
    ::setenv("KAVRIN_FAULT", GetParam().where.c_str(), 1);
    ::setenv("KAVRIN_TRACE", "1", 1);
  }
  void TearDown() override {
    XL_UnInit();
    ::unsetenv("KAVRIN_FAULT");
    ::unsetenv("KAVRIN_TRACE");
  }
  TempDir logDir_;
};

TEST_P(InternalFault, EndsTheTaskFailedWithATraceLine) {
  server_.Put("/f.bin", RandomBytes(2 * MiB, 63));
  StderrToFile log(logDir_ / "stderr.txt");
  ASSERT_EQ(XL_Init(), 1);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  const std::string trace = log.Text();
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_INTERNAL);
  EXPECT_NE(trace.find("internal error"), std::string::npos) << trace;
  // Nothing half done is left named as the file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InternalFault,
    ::testing::Values(FaultCase{"WhileStarting", "start"}, FaultCase{"InTheFileSearch", "search"},
                      FaultCase{"InTheBodyCallback", "body"}, FaultCase{"WhenARequestEnds", "done"},
                      FaultCase{"OnATick", "tick"}, FaultCase{"RequestNeverRuns", "lost"}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure path itself failing, where the fault arose and again in the
// internal-error path that catches it, still leaves no request and no
// buffer behind: the task starts again and completes.
TEST_F(EngineTest, AFailingFailurePathLeavesTheTaskAbleToStartAgain) {
  XL_UnInit();
  ::setenv("KAVRIN_FAULT", "done*1,fail*1", 1);
  const int started = XL_Init();
  ::unsetenv("KAVRIN_FAULT");
  ASSERT_EQ(started, 1);
  const std::string body = RandomBytes(8 * MiB, 65);
  server_.Put("/f.bin", body, Slow(5));  // the others run when the first request ends
  const std::uint32_t id = Start(Options("/f.bin"));
  Info failed = WaitForEnd(id);
  ASSERT_EQ(failed.status, XL_STATUS_FAILED);
  EXPECT_EQ(failed.error, XL_ERROR_INTERNAL);
  server_.Put("/f.bin", body);
  ASSERT_EQ(XL_StartTask(id), 1);
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.status != XL_STATUS_FAILED; }));
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
}

// The trace a user may paste into a report shows links without the
// password they may hold, the redirect targets included.
TEST_F(EngineTest, TracesShowLinksWithoutTheirPassword) {
  const std::string body = RandomBytes(MiB, 64);
  server_.Put("/f.bin", body);
  Behaviour hop;
  hop.redirectTo = "http://user:Secret9@127.0.0.1:" + std::to_string(server_.port()) + "/f.bin";
  server_.Put("/hop", "", hop);
  XL_UnInit();
  ::setenv("KAVRIN_TRACE", "1", 1);
  TempDir logDir;
  StderrToFile log(logDir / "stderr.txt");
  const int started = XL_Init();
  ::unsetenv("KAVRIN_TRACE");
  ASSERT_EQ(started, 1);
  TaskOptions o = Options("/hop");
  o.url.insert(7, "user:Secret8@");
  Info info = WaitForEnd(Start(o));
  XL_UnInit();
  const std::string trace = log.Text();
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_NE(trace.find("redirected to " + server_.Url("/f.bin")), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Secret"), std::string::npos) << trace;
}

}  // namespace
}  // namespace kavrin::test
