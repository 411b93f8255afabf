// Winsock is started once, before the first socket, and left running.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>
#include <thread>

#include "support/loopback_socket.h"

namespace kavrin::test {
namespace {

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET Handle(SocketId socket) {
  return static_cast<SOCKET>(socket);
}

SocketId Id(SOCKET socket) {
  return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketId>(socket);
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return addr;
}

int Chunk(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// Sockets shut by ShutdownSocket. Wine's shutdown does not end a receive
// blocked in another thread, so receives wait in short slices and look here.
std::mutex gShutMutex;
std::set<SocketId> gShut;

bool IsShut(SocketId socket) {
  std::lock_guard lock(gShutMutex);
  return gShut.count(socket) > 0;
}

}  // namespace

SocketId ListenOnLoopback(int port, int& boundPort) {
  StartWinsock();
  // No SO_REUSEADDR: on Windows it lets another socket take a port in use.
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return kNoSocket;
  sockaddr_in addr = Loopback(port);
  int length = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  boundPort = ntohs(addr.sin_port);
  return Id(s);
}

SocketId AcceptConnection(SocketId listener) {
  return Id(::accept(Handle(listener), nullptr, nullptr));
}

SocketId ConnectToLoopback(int port) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return kNoSocket;
  const sockaddr_in addr = Loopback(port);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  return Id(s);
}

long SendSome(SocketId socket, const char* data, std::size_t size) {
  return ::send(Handle(socket), data, Chunk(size), 0);
}

long ReceiveSome(SocketId socket, char* data, std::size_t size) {
  WSAPOLLFD p{};
  p.fd = Handle(socket);
  p.events = POLLRDNORM;
  while (::WSAPoll(&p, 1, 50) == 0) {
    if (IsShut(socket))
      return 0;
  }
  return IsShut(socket) ? 0 : ::recv(Handle(socket), data, Chunk(size), 0);
}

void ShutdownSocket(SocketId socket) {
  {
    std::lock_guard lock(gShutMutex);
    gShut.insert(socket);
  }
  ::shutdown(Handle(socket), SD_BOTH);
}

void CloseSocket(SocketId socket) {
  {
    std::lock_guard lock(gShutMutex);
    gShut.erase(socket);
  }
  ::closesocket(Handle(socket));
}

void ResetOnClose(SocketId socket) {
  linger l{1, 0};
  ::setsockopt(Handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

// Windows has no POLLRDHUP: a readable socket whose peek finds no byte has
// hung up; one with bytes waiting has not, so the wait goes on.
bool PeerHungUp(SocketId socket, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    WSAPOLLFD p{Handle(socket), POLLRDNORM, 0};
    const int ready = ::WSAPoll(&p, 1, static_cast<INT>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0)
      return true;
    if (ready > 0) {
      char byte;
      if ((p.revents & (POLLHUP | POLLERR)) != 0 || ::recv(Handle(socket), &byte, 1, MSG_PEEK) <= 0)
        return true;
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
    if (left.count() <= 0)
      return false;
  }
}

}  // namespace kavrin::test
