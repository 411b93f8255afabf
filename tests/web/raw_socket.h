// The few socket calls the bare test server makes, with a twin per platform
// (raw_socket_posix.cpp, raw_socket_win.cpp). Sockets are plain integers;
// -1 is none.
#pragma once

#include <cstddef>
#include <string>

namespace kavrin::test {

// A listening socket on a free port of 127.0.0.1; -1 when that fails.
int ListenOnLoopback(int& port);
// A connection accepted within waitMs, or -1.
int AcceptWithin(int listener, int waitMs);
// Bytes received within waitMs: > 0 the count, 0 the peer closed, -1 silence
// or an error.
long ReceiveWithin(int socket, char* buffer, std::size_t size, int waitMs);
// Sends all of data unless the connection breaks.
void SendAll(int socket, const std::string& data);
void ShutdownSending(int socket);
void CloseSocket(int socket);

}  // namespace kavrin::test
