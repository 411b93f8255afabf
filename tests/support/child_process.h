// A real server process for a test: started with an argument list (never a
// shell), in its own process group, output to a log file, stopped on
// destruction (SIGTERM, then SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrin::test {

class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, std::filesystem::path logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the process to end by itself; its exit status, or -1 when it
  // was killed by a signal or had to be stopped after the limit.
  int Wait(std::chrono::milliseconds limit);
  void Stop();
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path logFile_;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();

// true once something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Full path of a program found along PATH and the sbin folders, or empty.
std::string FindProgram(const std::string& name);

}  // namespace kavrin::test
