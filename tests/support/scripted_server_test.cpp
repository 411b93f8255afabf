// The shared file server as its users see it through a plain socket: which
// resource a path reaches, the bytes of a range, and the body byte counter.
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/random_bytes.h"

namespace kavrin::test {
namespace {

// status stays 0 when no complete head arrived, so a failed connection matches no expected status.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One GET with extra header lines on its own connection; the body is read
// as far as Content-Length says.
Reply Get(const ScriptedServer& server, const std::string& path, const std::string& extra = "") {
  const SocketId fd = ConnectToLoopback(server.port());
  Reply reply;
  if (fd == kNoSocket) {
    ADD_FAILURE() << "cannot connect";
    return reply;
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
  EXPECT_EQ(SendSome(fd, request.data(), request.size()), static_cast<long>(request.size()));
  std::string data;
  char chunk[65536];
  std::size_t headEnd = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      reply.head = data.substr(0, headEnd + 2);
      reply.status = std::stoi(reply.head.substr(9, 3));
      const std::size_t at = reply.head.find("Content-Length: ");
      length = at == std::string::npos ? 0 : std::stoull(reply.head.substr(at + 16));
    }
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length)
      break;
    const long n = ReceiveSome(fd, chunk, sizeof chunk);
    if (n <= 0)
      break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  CloseSocket(fd);
  if (headEnd != std::string::npos)
    reply.body = data.substr(headEnd + 4);
  return reply;
}

// The counter follows the socket, a moment after the client has the bytes.
bool WaitForBytesSent(const ScriptedServer& server, std::int64_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The test is for equality, so a counter that runs past the expected value fails as well, after
  // the 10 s are over.
  while (server.BytesSent() != bytes && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return server.BytesSent() == bytes;
}

// The query in "/files/a.bin?x=1" is part of the path and does not hinder the prefix match.
// "/files" lacks the final slash, so it does not start with "/files/" and gets 404.
TEST(ScriptedServerTest, ExactPathBeatsPrefixAndTheLongestPrefixWins) {
  ScriptedServer server;
  server.PutUnder("/files/", "short prefix");
  server.PutUnder("/files/deep/", "long prefix");
  server.Put("/files/deep/own.bin", "own resource");
  const struct {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/files/a.bin?x=1", 200, "short prefix"},    {"/files/deep/b.bin", 200, "long prefix"},
      {"/files/deep/own.bin", 200, "own resource"}, {"/files", 404, "Not Found\n"},
      {"/other/a.bin", 404, "Not Found\n"},
  };
  for (const auto& c : cases) {
    Reply r = Get(server, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST(ScriptedServerTest, CountsTheBodyBytesItWroteUntilReset) {
  ScriptedServer server;
  // 300000 bytes are more than one piece of 65536, so the total has to add up over at least five
  // sends.
  const std::string body = RandomBytes(300'000, 5);
  server.Put("/f.bin", body);
  EXPECT_EQ(server.BytesSent(), 0);

  Reply whole = Get(server, "/f.bin");
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, body);
  EXPECT_TRUE(WaitForBytesSent(server, 300'000)) << server.BytesSent();

  // Both ends of a range are included: 1000-1999 is 1000 bytes, which takes the counter to 301000.
  Reply part = Get(server, "/f.bin", "Range: bytes=1000-1999\r\n");
  ASSERT_EQ(part.status, 206);
  EXPECT_EQ(part.body, body.substr(1000, 1000));
  EXPECT_TRUE(WaitForBytesSent(server, 301'000)) << server.BytesSent();

  // Error pages are not file bodies.
  EXPECT_EQ(Get(server, "/missing").status, 404);
  // Checked without waiting, since the error page is sent without the counter.
  EXPECT_EQ(server.BytesSent(), 301'000);
  // The counter has settled by now. A reset while an answer was still being counted would leave a
  // remainder behind.
  server.ResetBytesSent();
  EXPECT_EQ(server.BytesSent(), 0);
  // The open range runs from 299990 to 299999, 10 bytes.
  Reply tail = Get(server, "/f.bin", "Range: bytes=299990-\r\n");
  EXPECT_EQ(tail.body, body.substr(299'990));
  EXPECT_TRUE(WaitForBytesSent(server, 10)) << server.BytesSent();
}

TEST(ScriptedServerTest, CappedConnectionStillDeliversEveryByteInOrder) {
  ScriptedServer server;
  const std::string body = RandomBytes(200'000, 6);
  Behaviour capped;
  capped.bytesPerSecond = 1024 * 1024;
  server.Put("/f.bin", body, capped);
  Reply r = Get(server, "/f.bin", "Range: bytes=100-\r\n");
  ASSERT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body.substr(100));
  EXPECT_TRUE(WaitForBytesSent(server, 199'900)) << server.BytesSent();
}

// Under Wine a reset that arrives right behind data reads as an orderly end
// at a client in a Windows program (a Linux client sees the server's reset).
#ifdef _WIN32
constexpr bool kWineClient = true;
#else
constexpr bool kWineClient = false;
#endif

// What a connection carried until it ended, and how it ended: 0 for an
// orderly close, below 0 for a reset.
struct Ending {
  std::string data;
  long last = 0;
};

Ending SendAndReadToEnd(int port, const std::string& request) {
  Ending ending;
  const SocketId fd = ConnectToLoopback(port);
  if (fd == kNoSocket) {
    ADD_FAILURE() << "cannot connect";
    return ending;
  }
  EXPECT_EQ(SendSome(fd, request.data(), request.size()), static_cast<long>(request.size()));
  char chunk[65536];
  while ((ending.last = ReceiveSome(fd, chunk, sizeof chunk)) > 0)
    ending.data.append(chunk, static_cast<std::size_t>(ending.last));
  CloseSocket(fd);
  return ending;
}

TEST(ScriptedServerTest, ACutEndsTheConnectionWithACloseOrAReset) {
  const std::string body = RandomBytes(100'000, 7);
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    ScriptedServer server;
    Behaviour cut;
    cut.cutAfter = 1000;
    cut.cutTimes = 1;
    cut.reset = reset;
    server.Put("/f.bin", body, cut);
    const Ending ending =
        SendAndReadToEnd(server.port(), "GET /f.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::size_t headEnd = ending.data.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_EQ(ending.data.substr(headEnd + 4), body.substr(0, 1000));
    if (!reset)
      EXPECT_EQ(ending.last, 0);
    else if (!kWineClient)
      EXPECT_LT(ending.last, 0);
    else
      EXPECT_LE(ending.last, 0);
  }
}

TEST(ScriptedServerTest, DroppedConnectionsEndForTheClient) {
  ScriptedServer server;
  server.Put("/f.bin", "abc");
  const SocketId fd = ConnectToLoopback(server.port());
  ASSERT_NE(fd, kNoSocket);
  const std::string request = "GET /f.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(SendSome(fd, request.data(), request.size()), static_cast<long>(request.size()));
  // The answer comes on a connection kept open for the next request.
  std::string data;
  char chunk[4096];
  while (data.find("\r\n\r\nabc") == std::string::npos) {
    const long n = ReceiveSome(fd, chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    data.append(chunk, static_cast<std::size_t>(n));
  }
  server.DropConnections();
  EXPECT_LE(ReceiveSome(fd, chunk, sizeof chunk), 0);
  CloseSocket(fd);
}

TEST(LoopbackSocket, FreePortIsFreeAndWaitForPortSeesAListener) {
  const int port = FreePort();
  EXPECT_GT(port, 0);
  EXPECT_FALSE(WaitForPort(port, std::chrono::milliseconds(100)));
  int bound = 0;
  const SocketId listener = ListenOnLoopback(port, bound);
  ASSERT_NE(listener, kNoSocket);
  EXPECT_EQ(bound, port);
  EXPECT_TRUE(WaitForPort(port));
  CloseSocket(listener);
}

TEST(RandomBytesTest, SameSeedSameBytesOtherSeedOtherBytes) {
  // 1001 bytes are 125 whole words and one byte, so the cut last word is covered too.
  const std::string a = RandomBytes(1001, 1);
  EXPECT_EQ(a.size(), 1001u);
  EXPECT_EQ(a, RandomBytes(1001, 1));
  EXPECT_NE(a, RandomBytes(1001, 2));
  // A prefix of a longer run: the size does not change the stream.
  EXPECT_EQ(RandomBytes(64, 1), a.substr(0, 64));
  // Incompressible enough that a zeroed or repeated buffer fails.
  EXPECT_NE(a.substr(0, 500), a.substr(500, 500));
  EXPECT_NE(a.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
}  // namespace kavrin::test
