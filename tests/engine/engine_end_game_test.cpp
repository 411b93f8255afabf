// The end of a download, through the real libxldl.so: once every byte has
// been asked for, an answer that stalls has its tail taken over by an idle
// connection, and the stalled answer is cut where its piece now ends. And
// a connection whose speed collapsed is made anew; once one has, every
// request goes on a fresh connection.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t KiB = 1 << 10;

struct StalledTailCase {
  const char* name;
  std::int64_t stallAfter;  // bytes of the first answer before it stalls
  // A second passes before an answer's speed is judged; libcurl's stall
  // check, though set to 1 s here, looks back over about five.
  int stallMs;
};

void PrintTo(const StalledTailCase& c, std::ostream* os) {
  *os << c.name;
}

class StalledTail : public EngineTest, public ::testing::WithParamInterface<StalledTailCase> {};

TEST_P(StalledTail, IsTakenOverAndTheFileKeepsItsBytes) {
  const auto& c = GetParam();
  // Large enough that a take-over fits what the engine lets them resend.
  const std::string body = RandomBytes(24 * MiB + 4321, 21);
  Behaviour b;
  b.stallAfter = c.stallAfter;
  b.stallMs = c.stallMs;
  b.stallTimes = 1;  // the first answer: the first chunk, asked for whole
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  // The stalled answer was never retried: its piece was done by the time
  // it was cut or dropped.
  EXPECT_EQ(info.retries, 0);
  // Another request took over inside the first answer's range, past what
  // it had sent before the stall.
  bool takenOver = false;
  const std::regex range("bytes=([0-9]+)-([0-9]+)");
  for (const auto& r : server_.Requests()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.range, m, range)) << r.range;
    const std::int64_t from = std::stoll(m[1]);
    takenOver = takenOver || (from >= c.stallAfter && from < 2 * MiB);
  }
  EXPECT_TRUE(takenOver);
}

INSTANTIATE_TEST_SUITE_P(Table, StalledTail,
                         ::testing::Values(StalledTailCase{"EarlyAndResumes", 64 * KiB, 3000},
                                           StalledTailCase{"LaterAndResumes", 512 * KiB, 3000},
                                           StalledTailCase{"NeverResumes", 64 * KiB, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each connection's first answer comes at 8 MiB/s and every later one at
// 1 MiB/s, as connections settle under random loss. The gap is wide enough
// that a slow build on a busy machine, measuring its first answers at half
// their speed, still sees the later ones under a third of them.
class SettlingLink : public EngineTest {
 protected:
  // Downloads size bytes with this many connections at a time, from a link
  // that redirects to the file or from the file's own; the file must
  // arrive whole. Its bytes.
  std::string Download(int connections, std::int64_t size, unsigned seed,
                       bool redirected = false) {
    XL_UnInit();
    SetEnv("KAVRIN_MAX_CONNECTIONS", std::to_string(connections).c_str());
    const int started = XL_Init();
    UnsetEnv("KAVRIN_MAX_CONNECTIONS");
    EXPECT_EQ(started, 1);
    std::string body = RandomBytes(static_cast<std::size_t>(size), seed);
    Behaviour settles;
    settles.bytesPerSecond = 8 * MiB;
    settles.laterBytesPerSecond = 1 * MiB;
    server_.Put("/f.bin", body, settles);
    if (redirected) {
      Behaviour hop;
      hop.redirectTo = server_.Url("/f.bin");
      server_.Put("/link", "", hop);
    }
    Info info = WaitForEnd(Start(Options(redirected ? "/link" : "/f.bin")));
    EXPECT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
    EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
    return body;
  }
};

// After a slow answer the next request goes on a new connection, and no
// byte is sent twice.
TEST_F(SettlingLink, AConnectionWhoseSpeedCollapsedIsMadeAnew) {
  const std::string body = Download(2, 8 * MiB, 22);
  EXPECT_EQ(server_.BytesSent(), static_cast<std::int64_t>(body.size()));
  // Two connections at a time, none failed: a third is a connection made anew.
  EXPECT_GT(server_.Accepted().size(), 2u);
  for (const auto& r : server_.Requests())
    EXPECT_LE(r.connection, static_cast<int>(server_.Accepted().size()));
}

// Behind a redirect the first connection's first answer with a body is
// still its socket's first: its speed counts among the fresh ones, so two
// connections have two to compare a later answer with.
TEST_F(SettlingLink, BehindARedirectTheFirstAnswerStillCountsAsAFreshOne) {
  const std::string body = Download(2, 8 * MiB, 24, true);
  EXPECT_EQ(server_.BytesSent(), static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(server_.RequestCount("/link"), 1);
  // Two connections at a time: a third socket asking for the file is a
  // connection made anew (the redirect's own socket asked for the link).
  std::set<int> fileSockets;
  for (const auto& r : server_.Requests()) {
    if (r.path == "/f.bin")
      fileSockets.insert(r.connection);
  }
  EXPECT_GT(fileSockets.size(), 2u);
}

// With three connections: once one connection's later answer has fallen to
// an eighth of its first, the others do not wait for theirs. Every
// connection after the first three carries one request, and what the end
// game sends twice stays within a hundredth of the file.
TEST_F(SettlingLink, OnceASpeedCollapsedEveryRequestGetsAFreshConnection) {
  const std::string body = Download(3, 16 * MiB, 23);
  EXPECT_LE(server_.BytesSent(), static_cast<std::int64_t>(body.size()) * 101 / 100);
  std::map<int, int> requestsOn;
  for (const auto& r : server_.Requests())
    ++requestsOn[r.connection];
  // When the three connections end their second requests together, those
  // may have asked for every byte left, and nothing is asked anew.
  for (const auto& [connection, requests] : requestsOn) {
    if (connection > 3) {
      EXPECT_EQ(requests, 1) << "connection " << connection;
    }
  }
}

}  // namespace
}  // namespace kavrin::test
