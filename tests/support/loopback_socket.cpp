#include "support/loopback_socket.h"

#include <stdexcept>
#include <thread>

namespace kavrin::test {

int FreePort() {
  int port = 0;
  const SocketId socket = ListenOnLoopback(0, port);
  if (socket == kNoSocket)
    throw std::runtime_error("no free port");
  CloseSocket(socket);
  return port;
}

bool WaitForPort(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const SocketId socket = ConnectToLoopback(port);
    if (socket != kNoSocket) {
      CloseSocket(socket);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace kavrin::test
