// Downloads through the seven calls of the real libxldl.so from a scripted
// server: the normal segmented road and every fault, each of which must end
// complete with the right bytes or failed with an error code.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

// This one is std::size_t, so body sizes such as 6 * MiB + 12345 are unsigned. The counters in
// Info are compared as std::int64_t, which is why a body size is cast before it is checked against
// total.
constexpr std::size_t MiB = 1 << 20;

TEST_F(EngineTest, SegmentedDownloadHasTheServedBytes) {
  // The odd tail keeps the size, 6,303,801 bytes, off any chunk boundary, so the last range has to
  // stop at the true end of the file.
  const std::string body = RandomBytes(6 * MiB + 12345, 1);
  // Pacing keeps the first connection busy long enough for others to open; at full speed it might
  // fetch nearly everything alone and the request count below would not hold.
  Behaviour paced;
  paced.chunkDelayMs = 1;
  server_.Put("/f.bin", body, paced);
  auto id = Start(Options("/f.bin"));
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_EQ(info.total, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(info.downloaded, info.total);
  EXPECT_EQ(info.fraction, 1.0f);
  EXPECT_EQ(info.error, 0);
  EXPECT_TRUE(info.rangeSupported);
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});  // no partial file or record left

  auto seen = server_.Requests();
  ASSERT_GE(seen.size(), 4u);  // the first request, then more connections
  // A first chunk, then bounded ranges only: a piece another connection
  // takes over is never cut in the middle of an answer.
  EXPECT_EQ(seen.front().range, "bytes=0-" + std::to_string(2 * MiB - 1));
  // The rules hold for each request. A compressed answer would make byte offsets refer to the
  // encoded stream and not to the file, so no Accept-Encoding may be sent.
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.acceptEncoding.empty()) << r.acceptEncoding;
    // regex_match has to match the whole string, so an open range such as "bytes=0-" fails here as
    // well as a missing header.
    EXPECT_TRUE(std::regex_match(r.range, std::regex("bytes=[0-9]+-[0-9]+"))) << r.range;
  }
}

// The other connections are made while the first answer is on its way
// (here its body comes late after its headers), not once it came: each
// saves a round trip. Every one made ahead is taken by a request.
TEST_F(EngineTest, OtherConnectionsAreMadeWhileTheFirstAnswerIsOnItsWay) {
  const std::string body = RandomBytes(24 * MiB, 5);
  Behaviour late = Slow(2);  // about 8 MiB/s a connection: every connection has work
  late.stallAfter = 0;
  late.stallMs = 800;
  late.stallTimes = 1;
  server_.Put("/f.bin", body, late);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));

  const auto accepted = server_.Accepted();
  const auto wanted = static_cast<std::size_t>(info.maxConnections);
  ASSERT_GE(accepted.size(), wanted);
  for (std::size_t i = 1; i < wanted; ++i)
    EXPECT_LT(accepted[i] - accepted.front(), std::chrono::milliseconds(400)) << "connection " << i + 1;
  std::set<int> used;
  for (const auto& r : server_.Requests())
    used.insert(r.connection);
  for (int i = 1; i <= static_cast<int>(wanted); ++i)
    EXPECT_TRUE(used.count(i)) << "connection " << i << " carried no request";
}

// Two small buffers for eight connections (a disk slower than the link):
// most connections wait for a buffer at any moment, and each must be
// resumed in its turn. A paused transfer has no stall timer, so one never
// resumed would hang the download.
TEST_F(EngineTest, EightConnectionsTakeTurnsWithTwoBuffers) {
  XL_UnInit();
  SetEnv("KAVRIN_BATCHES", "2");
  SetEnv("KAVRIN_BATCH_KB", "64");
  const int started = XL_Init();
  UnsetEnv("KAVRIN_BATCHES");
  UnsetEnv("KAVRIN_BATCH_KB");
  ASSERT_EQ(started, 1);
  const std::string body = RandomBytes(24 * MiB, 3);
  server_.Put("/f.bin", body);
  Info info = WaitForEnd(Start(Options("/f.bin")), std::chrono::seconds(120));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_GE(server_.Requests().size(), 8u);  // every connection had a share
}

// On a slow link a full batch takes seconds to fill: the first bytes of a
// download reach the disk before one does.
TEST_F(EngineTest, FirstBytesReachTheDiskBeforeABatchIsFull) {
  server_.Put("/f.bin", RandomBytes(4 * MiB, 4), Slow(100));  // about 160 KiB/s a connection
  const std::uint32_t id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.written > 0; }));
  // At 160 KiB/s each, eight connections bring 512 KiB in about 0.4 seconds, so the first write
  // has to come sooner than that. Query takes a new snapshot, which may already count more bytes
  // than the one that ended the wait.
  EXPECT_LT(Query(id).downloaded, 512 * 1024);
}

// A new connection's first packets come a few at a time: each is taken as
// it comes, not held in the socket until more arrive (here: until a stall
// of three seconds ends).
TEST_F(EngineTest, TheFirstPacketsOfAnAnswerAreTakenAsTheyCome) {
  Behaviour trickle;
  trickle.chunkBytes = 1024;
  trickle.chunkDelayMs = 30;
  trickle.stallAfter = 12 * 1024;
  trickle.stallMs = 3000;
  trickle.stallTimes = 1;
  server_.Put("/f.bin", RandomBytes(256 * 1024, 24), trickle);
  const std::uint32_t id = Start(Options("/f.bin"));
  EXPECT_TRUE(WaitUntil(
      id, [](const Info& i) { return i.downloaded >= 12 * 1024; }, std::chrono::seconds(2)))
      << "fetched " << Query(id).downloaded;
}

TEST_F(EngineTest, ServerIgnoringRangeGetsOneConnectionFromZero) {
  const std::string body = RandomBytes(3 * MiB, 2);
  Behaviour b;
  b.ignoreRange = true;
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_FALSE(info.rangeSupported);
  // Exactly one request means the engine kept the full answer to its first ranged request, without
  // asking again or opening more connections.
  EXPECT_EQ(server_.RequestCount("/f.bin"), 1);
}

TEST_F(EngineTest, EmptyFileCompletes) {
  // No byte ever arrives, so the file cannot come into being through a write; completing the task
  // has to create it anyway.
  server_.Put("/empty", "");
  Info info = WaitForEnd(Start(Options("/empty", "empty.txt")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "empty.txt"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "empty.txt"), 0u);
}

// A server that sends its headers and then nothing, far longer than the
// test waits: ending the engine cancels the request at once instead of
// waiting for the stall limit (30 s here) to end it.
TEST_F(EngineTest, UnInitDoesNotWaitOutAStalledAnswer) {
  XL_UnInit();
  SetEnv("KAVRIN_STALL_SECONDS", "30");
  const int started = XL_Init();
  UseTestTimings();
  ASSERT_EQ(started, 1);
  Behaviour b;
  b.stallAfter = 0;
  b.stallMs = 60'000;
  b.stallTimes = 10;
  server_.Put("/f.bin", RandomBytes(4 * MiB, 5), b);
  const std::uint32_t id = Start(Options("/f.bin"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server_.RequestCount("/f.bin") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_.RequestCount("/f.bin"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the headers reach the engine
  const Info stalled = Query(id);
  EXPECT_EQ(stalled.status, XL_STATUS_RUNNING);
  EXPECT_EQ(stalled.downloaded, 0);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(XL_UnInit(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
}

// Faults the engine must ride out: the file still ends up byte-exact.
struct TransientCase {
  // This becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  Behaviour behaviour;
  // True demands at least one retry. False makes no claim either way, for a fault the engine may
  // get past without one.
  bool retries = true;
};

// GoogleTest finds this by argument type and uses it to show the parameter; without it a failure
// would print the raw bytes of the struct.
void PrintTo(const TransientCase& c, std::ostream* os) {
  *os << c.name;
}

class TransientFault : public EngineTest, public ::testing::WithParamInterface<TransientCase> {};

// The fault must not show in the result: the hash proves the content, and the retry count proves
// that the fault was really met.
TEST_P(TransientFault, EndsCompleteWithTheRightBytes) {
  const std::string body = RandomBytes(4 * MiB + 777, 3);
  server_.Put("/f.bin", body, GetParam().behaviour);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  if (GetParam().retries) {
    EXPECT_GT(info.retries, 0);
  }
}

Behaviour Cut(std::int64_t after, int times, bool reset) {
  Behaviour b;
  b.cutAfter = after;
  b.cutTimes = times;
  b.reset = reset;
  return b;
}
Behaviour Stall(std::int64_t after, int times) {
  Behaviour b;
  b.stallAfter = after;
  b.stallMs = 8000;  // far past the engine's 1 s stall limit in tests
  b.stallTimes = times;
  return b;
}
// Callers pass a positive times for a fault that must pass, and -1 in the rows where the status
// must never give way to a good answer. An empty retryAfter is the default for rows that do not
// test throttling.
Behaviour Status(int status, int times, std::string retryAfter = {}) {
  Behaviour b;
  b.status = status;
  b.statusTimes = times;
  b.retryAfter = std::move(retryAfter);
  return b;
}
Behaviour WrongRange(int times) {
  Behaviour b;
  b.wrongRangeTimes = times;
  return b;
}
// The same false length is used in two tables. With ranges the download must still complete;
// combined with ignoreRange it must end in XL_ERROR_NETWORK.
Behaviour ClaimLonger() {
  Behaviour b;
  b.claimExtra = 1000;
  return b;
}

// The cut and stall offsets, 100,000 to 300,000 bytes, lie well inside a first chunk of 2 MiB, so
// these faults strike in the middle of an answer.
INSTANTIATE_TEST_SUITE_P(Table, TransientFault,
                         ::testing::Values(TransientCase{"EarlyClose", Cut(100'000, 4, false)},
                                           TransientCase{"Reset", Cut(300'000, 4, true)},
                                           TransientCase{"Stall", Stall(200'000, 2)},
                                           TransientCase{"Error500", Status(500, 3)},
                                           TransientCase{"WrongContentRange", WrongRange(2)},
                                           TransientCase{"RangesClaimLongerBody", ClaimLonger(),
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ThrottleCase {
  const char* name;
  int status;
};

void PrintTo(const ThrottleCase& c, std::ostream* os) {
  *os << c.name;
}

class Throttled : public EngineTest, public ::testing::WithParamInterface<ThrottleCase> {};

// Three refusals, each with a Retry-After of 1 second, come before the file is served, so the task
// has to wait and must still end with the right bytes.
TEST_P(Throttled, WaitsForRetryAfterAndLowersConnections) {
  const std::string body = RandomBytes(4 * MiB, 4);
  server_.Put("/f.bin", body, Status(GetParam().status, 3, "1"));
  // The clock starts before the task does, so the refusals and the waits after them fall inside
  // the measured time.
  auto started = std::chrono::steady_clock::now();
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  // UseTestTimings sets the retry base to 20 ms, far below this bound, so the wait should come
  // from the header's 1 second; 100 ms is left for timing slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  // Other tests here expect eight connections. Staying below that at the end shows that the limit
  // was lowered and had not climbed all the way back.
  EXPECT_LT(info.maxConnections, 8);
}

INSTANTIATE_TEST_SUITE_P(Table, Throttled,
                         ::testing::Values(ThrottleCase{"ServiceUnavailable", 503},
                                           ThrottleCase{"TooManyRequests", 429}),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults that must end the task in failure with an error code, and no file.
struct PermanentCase {
  const char* name;
  Behaviour behaviour;
  std::int32_t error;
};

void PrintTo(const PermanentCase& c, std::ostream* os) {
  *os << c.name;
}

class PermanentFault : public EngineTest, public ::testing::WithParamInterface<PermanentCase> {};

// These checks are EXPECT and not ASSERT, so one run shows a wrong status, a wrong code and a
// leftover file together.
TEST_P(PermanentFault, EndsFailedWithItsErrorCode) {
  server_.Put("/f.bin", RandomBytes(2 * MiB, 5), GetParam().behaviour);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, GetParam().error);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));
}

Behaviour ClaimLongerWithoutRanges() {
  Behaviour b = ClaimLonger();
  b.ignoreRange = true;
  return b;
}
Behaviour RedirectTo(std::string where) {
  Behaviour b;
  b.redirectTo = std::move(where);
  return b;
}

// Each Status row uses -1, so retrying cannot rescue it. In the two redirect rows the first link
// is plain HTTP, so the scheme has to be checked again on the redirect's target.
INSTANTIATE_TEST_SUITE_P(
    Table, PermanentFault,
    ::testing::Values(PermanentCase{"NotFound", Status(404, -1), XL_ERROR_NOT_FOUND},
                      PermanentCase{"Gone", Status(410, -1), XL_ERROR_NOT_FOUND},
                      PermanentCase{"Forbidden", Status(403, -1), XL_ERROR_FORBIDDEN},
                      PermanentCase{"Unauthorized", Status(401, -1), XL_ERROR_UNAUTHORIZED},
                      PermanentCase{"ServerErrorForever", Status(502, -1), XL_ERROR_SERVER},
                      PermanentCase{"BodyShorterThanClaimed", ClaimLongerWithoutRanges(),
                                    XL_ERROR_NETWORK},
                      PermanentCase{"RedirectToFileScheme", RedirectTo("file:///etc/passwd"),
                                    XL_ERROR_UNSUPPORTED_SCHEME},
                      PermanentCase{"RedirectToGopher", RedirectTo("gopher://127.0.0.1/x"),
                                    XL_ERROR_UNSUPPORTED_SCHEME}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad link is not refused by CreateTask. The caller gets a valid handle and learns the reason
// from the task's error once it has been started.
TEST_F(EngineTest, LinksThatCannotBeDownloadedStillGetATaskThatFails) {
  struct Case {
    std::string url;
    std::int32_t error;
  };
  for (const Case& c : {Case{"gopher://127.0.0.1/x", XL_ERROR_UNSUPPORTED_SCHEME},
                        Case{"file:///etc/passwd", XL_ERROR_UNSUPPORTED_SCHEME},
                        Case{"not a link", XL_ERROR_BAD_URL}, Case{"", XL_ERROR_BAD_URL}}) {
    // Folder and name come from Options and stay valid, so the link alone can be the cause of the
    // failure.
    TaskOptions o = Options("/x");
    o.url = c.url;
    auto id = CreateTask(o);
    ASSERT_NE(id, 0u) << c.url;
    EXPECT_EQ(Query(id).status, XL_STATUS_CREATED);
    XL_StartTask(id);
    Info info = WaitForEnd(id, std::chrono::seconds(10));
    EXPECT_EQ(info.status, XL_STATUS_FAILED) << c.url;
    EXPECT_EQ(info.error, c.error) << c.url;
  }
  // This runs after all four cases, so none of them may have left a file, a partial file or a
  // record.
  EXPECT_TRUE(Names().empty());
}

TEST_F(EngineTest, FollowsRedirectsAndSegmentsTheFinalLink) {
  const std::string body = RandomBytes(4 * MiB, 6);
  Behaviour paced;
  paced.chunkDelayMs = 1;
  server_.Put("/real.bin", body, paced);
  server_.Put("/go", "", RedirectTo(server_.Url("/real.bin")));
  Info info = WaitForEnd(Start(Options("/go")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(server_.RequestCount("/go"), 1);  // later connections go straight to the file
  // A first chunk of 2 MiB leaves 2 MiB of this body, which is expected to take at least two more
  // requests.
  EXPECT_GE(server_.RequestCount("/real.bin"), 3);
}

TEST_F(EngineTest, OneConnectionFlagUsesTheOriginalLinkOnly) {
  const std::string body = RandomBytes(4 * MiB, 7);
  server_.Put("/real.bin", body);
  server_.Put("/go", "", RedirectTo(server_.Url("/real.bin")));
  TaskOptions o = Options("/go");
  o.oneConnection = true;
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  // One request has to bring the whole 4 MiB, so the flag rules out splitting the final link as
  // well.
  EXPECT_EQ(server_.RequestCount("/real.bin"), 1);
}

TEST_F(EngineTest, SendsRefererAndCookieOnEveryRequest) {
  const std::string body = RandomBytes(4 * MiB, 8);
  Behaviour b;
  b.requireReferer = "http://example.test/page";
  b.requireCookie = "session=abc; lang=zh";
  server_.Put("/f.bin", body, b);
  TaskOptions o = Options("/f.bin");
  o.referer = b.requireReferer;
  o.cookie = b.requireCookie;
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  for (const auto& r : server_.Requests()) {
    EXPECT_EQ(r.referer, b.requireReferer);
    EXPECT_EQ(r.cookie, b.requireCookie);
  }
}

// This is the counterpart of the test before it: it shows that the server really enforces the
// cookie, so that test cannot pass by accident.
TEST_F(EngineTest, WithoutRefererAndCookieTheServerRefuses) {
  Behaviour b;
  b.requireCookie = "session=abc";
  server_.Put("/f.bin", RandomBytes(MiB, 9), b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_FORBIDDEN);
  // The raw HTTP status stays readable beside the engine's own error code.
  EXPECT_EQ(info.httpStatus, 403);
}

// From here on this overload hides the fixture's Slow(int) inside the unnamed namespace, so a call
// such as Slow(100) below this point would not compile. It gives about 1.6 MiB/s on each
// connection.
Behaviour Slow() {
  Behaviour b;
  b.chunkDelayMs = 10;
  b.chunkBytes = 16 * 1024;
  return b;
}

TEST_F(EngineTest, FileChangedMidwayStartsOverAndNeverMixesVersions) {
  const std::string v1 = RandomBytes(4 * MiB, 10);
  const std::string v2 = RandomBytes(4 * MiB, 11);
  server_.Put("/f.bin", v1, Slow(), "\"v1\"");
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > 512 * 1024; }));
  // If the download had already ended, swapping the file would test nothing, so the run stops here
  // in that case.
  ASSERT_EQ(Query(id).status, XL_STATUS_RUNNING);
  // The new file must be in place before the connections drop; otherwise a quick retry could still
  // be served the old one.
  server_.Put("/f.bin", v2, {}, "\"v2\"");
  server_.DropConnections();  // the old answers end; the retries meet the new file
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(v2));
  // If-Range asks for a part only while the tag still matches, and for the whole file otherwise.
  // That is what keeps bytes of v1 and v2 apart.
  bool askedWithIfRange = false;
  for (const auto& r : server_.Requests())
    askedWithIfRange |= r.ifRange == "\"v1\"";
  EXPECT_TRUE(askedWithIfRange);
}

TEST_F(EngineTest, FileChangedWhilePausedStartsOver) {
  const std::string v1 = RandomBytes(4 * MiB, 13);
  // The new file is 1 MiB shorter, so the total remembered from before the pause has to be
  // replaced too.
  const std::string v2 = RandomBytes(3 * MiB, 14);
  server_.Put("/f.bin", v1, Slow(), "\"v1\"");
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > 512 * 1024; }));
  XL_StopTask(id);
  // Stopping takes effect later than the call returns, so the file is swapped only once the task
  // reports that it is paused.
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.status == XL_STATUS_PAUSED; }));
  server_.Put("/f.bin", v2, {}, "\"v2\"");
  XL_StartTask(id);
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(v2));
  EXPECT_EQ(info.total, static_cast<std::int64_t>(v2.size()));
}

// The loop sleeps between what is due, yet what a query reads follows the
// download as it goes: bytes, speed and time, at every look.
TEST_F(EngineTest, ProgressIsFreshAtEveryLookWhileRunning) {
  server_.Put("/f.bin", RandomBytes(32 * MiB, 13), test::Slow(20));
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.speed > 0; }));
  Info last = Query(id);
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Info now = Query(id);
    ASSERT_EQ(now.status, XL_STATUS_RUNNING) << "look " << i;
    EXPECT_GT(now.downloaded, last.downloaded) << "look " << i;
    EXPECT_GT(now.elapsedMs, last.elapsedMs) << "look " << i;
    EXPECT_GT(now.speed, 0) << "look " << i;
    last = now;
  }
  XL_StopTask(id);
}

TEST_F(EngineTest, SpeedIsReportedWhileRunning) {
  Behaviour slow;
  slow.chunkDelayMs = 20;
  server_.Put("/f.bin", RandomBytes(8 * MiB, 12), slow);
  auto id = Start(Options("/f.bin"));
  // All three conditions must hold in the same snapshot; seeing them at different moments is not
  // enough.
  EXPECT_TRUE(WaitUntil(id, [](const Info& i) {
    return i.status == XL_STATUS_RUNNING && i.speed > 0 && i.connections > 1;
  }));
  XL_StopTask(id);
}

}  // namespace
}  // namespace kavrin::test
