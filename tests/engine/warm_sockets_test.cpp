// Connections made ahead for the requests to come: only one that is made,
// fresh, to the address asked for and untouched by its server is handed
// over; the rest are closed, not leaked.
#include "warm_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kavrin::engine {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 and the connections it accepted.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    for (int fd : accepted_)
      close(fd);
    close(fd_);
  }
  int port() const { return port_; }
  // The next connection, or -1 when none comes within a second.
  int Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1)
      return -1;
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
      accepted_.push_back(fd);
    return fd;
  }
  // True when the client closed fd's connection within a second.
  static bool ClosedByClient(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, 1000) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

// A TCP address as libcurl hands it over, from a sockaddr_in or _in6.
template <typename Raw>
SocketAddress TcpAddress(const Raw& a) {
  SocketAddress to;
  to.family = reinterpret_cast<const sockaddr&>(a).sa_family;
  to.socktype = SOCK_STREAM;
  to.protocol = IPPROTO_TCP;
  to.length = sizeof a;
  std::memcpy(&to.addr, &a, sizeof a);
  return to;
}

SocketAddress LoopbackAt(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return TcpAddress(a);
}

int PeerPort(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0 ? ntohs(a.sin_port) : -1;
}

enum class Server { Silent, Closes, Greets };

struct TakeCase {
  const char* name;
  Server server;
  bool otherAddress;    // asked for another port than the one warmed
  std::chrono::seconds age;  // how long after the connect it is asked for
  bool taken;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
  *os << c.name;
}

class WarmTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(WarmTake, HandsOverOnlyAFreshUntouchedConnectionToTheAddress) {
  const auto& c = GetParam();
  Listener server;
  Listener other;
  ASSERT_NE(server.port(), 0);
  const auto now = WarmSockets::Clock::now();
  WarmSockets warm;
  warm.Open(LoopbackAt(server.port()), 1, now);
  const int accepted = server.Accept();
  ASSERT_GE(accepted, 0);
  if (c.server == Server::Closes)
    close(accepted);
  if (c.server == Server::Greets) {
    ASSERT_EQ(send(accepted, "220 hello\r\n", 11, MSG_NOSIGNAL), 11);
  }
  std::this_thread::sleep_for(100ms);  // what the server did reaches the client

  const int fd = warm.Take(LoopbackAt(c.otherAddress ? other.port() : server.port()), now + c.age);
  if (!c.taken) {
    EXPECT_EQ(fd, CURL_SOCKET_BAD);
    return;
  }
  ASSERT_NE(fd, CURL_SOCKET_BAD);
  EXPECT_EQ(PeerPort(fd), server.port());
  EXPECT_EQ(send(fd, "x", 1, MSG_NOSIGNAL), 1);
  char got = 0;
  EXPECT_EQ(recv(accepted, &got, 1, 0), 1);
  EXPECT_EQ(got, 'x');
  EXPECT_TRUE(warm.empty());
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WarmTake,
    ::testing::Values(TakeCase{"MadeAndSilent", Server::Silent, false, 0s, true},
                      TakeCase{"ClosedByTheServer", Server::Closes, false, 0s, false},
                      TakeCase{"GreetedByTheServer", Server::Greets, false, 0s, false},
                      TakeCase{"ToAnotherAddress", Server::Silent, true, 0s, false},
                      TakeCase{"TooOld", Server::Silent, false, 6s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The address a connection got through to, told by libcurl as text: of a
// host with both families only the one that answered matches.
TEST(SocketAddress, IsTheNumericAddressAndPortLibcurlNames) {
  const SocketAddress v4 = LoopbackAt(8080);
  EXPECT_TRUE(v4.Is("127.0.0.1", 8080));
  EXPECT_FALSE(v4.Is("127.0.0.1", 8081));
  EXPECT_FALSE(v4.Is("127.0.0.2", 8080));
  EXPECT_FALSE(v4.Is("::1", 8080));
  EXPECT_FALSE(v4.Is(nullptr, 8080));

  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(443);
  a.sin6_addr = in6addr_loopback;
  const SocketAddress v6 = TcpAddress(a);
  EXPECT_TRUE(v6.Is("::1", 443));
  EXPECT_FALSE(v6.Is("127.0.0.1", 443));
  EXPECT_FALSE(v6.Is("::1", 80));
}

TEST(WarmSockets, ARefusedConnectIsNeverHandedOver) {
  int port = 0;
  {
    Listener gone;
    port = gone.port();
  }
  WarmSockets warm;
  const auto now = WarmSockets::Clock::now();
  warm.Open(LoopbackAt(port), 2, now);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(warm.Take(LoopbackAt(port), now), CURL_SOCKET_BAD);
  EXPECT_TRUE(warm.empty());
}

// Asked again for the same address (a redirect to the same place), it tops
// up rather than adds; what nobody takes is closed by Close, by age, or at
// the end.
TEST(WarmSockets, TopsUpAndClosesWhatNobodyTook) {
  Listener server;
  const auto now = WarmSockets::Clock::now();
  std::vector<int> accepted;
  {
    WarmSockets warm;
    warm.Open(LoopbackAt(server.port()), 3, now);
    warm.Open(LoopbackAt(server.port()), 3, now);
    for (int fd; (fd = server.Accept()) >= 0;)
      accepted.push_back(fd);
    ASSERT_EQ(accepted.size(), 3u);

    warm.Close(LoopbackAt(server.port()));
    EXPECT_TRUE(warm.empty());
    for (int fd : accepted)
      EXPECT_TRUE(Listener::ClosedByClient(fd));

    warm.Open(LoopbackAt(server.port()), 1, now);
    const int late = server.Accept();
    ASSERT_GE(late, 0);
    warm.DropStale(now + 6s);
    EXPECT_TRUE(warm.empty());
    EXPECT_TRUE(Listener::ClosedByClient(late));

    warm.Open(LoopbackAt(server.port()), 2, now);
    accepted.clear();
    for (int fd; (fd = server.Accept()) >= 0;)
      accepted.push_back(fd);
    ASSERT_EQ(accepted.size(), 2u);
  }
  for (int fd : accepted)
    EXPECT_TRUE(Listener::ClosedByClient(fd));
}

}  // namespace
}  // namespace kavrin::engine
