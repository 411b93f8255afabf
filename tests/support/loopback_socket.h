// TCP on 127.0.0.1 for the test servers and their clients: BSD sockets on
// Linux (loopback_socket_posix.cpp), winsock on Windows
// (loopback_socket_win.cpp). Sending never raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kavrin::test {

using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// A listening socket on 127.0.0.1 (port 0: a free one, told in boundPort).
SocketId ListenOnLoopback(int port, int& boundPort);
// The next connection; kNoSocket when the listener fails or is shut.
SocketId AcceptConnection(SocketId listener);
// A connection to 127.0.0.1:port; kNoSocket when nobody accepts.
SocketId ConnectToLoopback(int port);

// What one call moved; 0 or less when the connection is gone.
long SendSome(SocketId socket, const char* data, std::size_t size);
long ReceiveSome(SocketId socket, char* data, std::size_t size);

// Both directions end; a receive blocked in another thread returns.
void ShutdownSocket(SocketId socket);
void CloseSocket(SocketId socket);
// The close that follows sends a reset instead of an orderly end.
void ResetOnClose(SocketId socket);
// true when the peer hung up within `wait`; data it sends meanwhile does not
// count.
bool PeerHungUp(SocketId socket, std::chrono::milliseconds wait);

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();

// true once something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kavrin::test
