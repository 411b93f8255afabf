// Finding the socket under a libcurl transfer while its body arrives, among
// every socket the handles opened, after closes and with the numbers the
// kernel hands out again.
#include "transfer_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/scripted_server.h"

namespace kavrin::engine {
namespace {

int PortOf(curl_socket_t fd, bool peer) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return rc == 0 ? ntohs(a.sin_port) : -1;
}

// What a transfer's first body bytes saw: the socket found for it, and the
// ends of that socket and of the transfer, while both were open.
struct Seen {
  CURL* easy = nullptr;
  TransferSockets* sockets = nullptr;
  bool looked = false;
  curl_socket_t fd = CURL_SOCKET_BAD;
  long localPort = 0;
  int fdLocalPort = -1;
  int fdPeerPort = -1;
};

std::size_t LookOnce(char*, std::size_t size, std::size_t n, void* self) {
  auto* seen = static_cast<Seen*>(self);
  if (!seen->looked) {
    seen->looked = true;
    seen->fd = seen->sockets->Find(seen->easy);
    curl_easy_getinfo(seen->easy, CURLINFO_LOCAL_PORT, &seen->localPort);
    if (seen->fd != CURL_SOCKET_BAD) {
      seen->fdLocalPort = PortOf(seen->fd, false);
      seen->fdPeerPort = PortOf(seen->fd, true);
    }
  }
  return size * n;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

// Runs n transfers of url at once in one multi; each looks up its socket
// at its first body bytes, while the socket is still open.
std::vector<Seen> FetchAtOnce(TransferSockets& sockets, const std::string& url, int n) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  std::vector<std::unique_ptr<CURL, EasyDeleter>> easies;
  std::vector<Seen> seen(n);
  for (int i = 0; i < n; ++i) {
    easies.emplace_back(curl_easy_init());
    CURL* e = easies.back().get();
    seen[i].easy = e;
    seen[i].sockets = &sockets;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &TransferSockets::OnOpen);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &sockets);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &LookOnce);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &seen[i]);
    curl_multi_add_handle(multi.get(), e);
  }
  int running = 1;
  while (running > 0) {
    curl_multi_perform(multi.get(), &running);
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  for (auto& e : easies)
    curl_multi_remove_handle(multi.get(), e.get());
  return seen;
}

TEST(TransferSockets, FindsEachTransfersOwnSocketWhileTheBodyArrives) {
  test::ScriptedServer server;
  // Slow enough that the transfers overlap, each on a connection of its own.
  test::Behaviour slow;
  slow.chunkDelayMs = 20;
  slow.chunkBytes = 16 * 1024;
  server.Put("/f", test::RandomBytes(64 * 1024, 7), slow);
  TransferSockets sockets;

  std::vector<int> files;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto seen = FetchAtOnce(sockets, server.Url("/f"), 3);
    std::set<curl_socket_t> fds;
    for (const auto& s : seen) {
      ASSERT_TRUE(s.looked);
      ASSERT_NE(s.fd, CURL_SOCKET_BAD);
      EXPECT_EQ(s.fdLocalPort, s.localPort);
      EXPECT_EQ(s.fdPeerPort, server.port());
      fds.insert(s.fd);
    }
    EXPECT_EQ(fds.size(), 3u);
    // The first round's sockets are closed now; files take some of their
    // numbers, which the second round must pass over.
    for (int i = 0; round == 0 && i < 3; ++i)
      files.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  }
  for (int fd : files)
    ::close(fd);
}

}  // namespace
}  // namespace kavrin::engine
