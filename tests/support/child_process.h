// A program run by a test as a child process: started with an argument list
// (never a shell) in its own process group, in a chosen work folder with
// chosen environment changes, its stdout and stderr captured apart (or both
// into one log file, as servers want), waited for with a bound, signalled,
// and stopped on destruction (SIGTERM to the group, then SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_socket.h"  // FreePort, WaitForPort

namespace kavrin::test {

struct ChildOptions {
  std::filesystem::path workFolder;           // empty: the test's own
  std::map<std::string, std::string> setEnv;  // on top of the test's environment
  std::vector<std::string> unsetEnv;          // names taken out of it
  std::filesystem::path logFile;              // non-empty: stdout and stderr both go here
};

// Options with only the work folder set.
ChildOptions InFolder(std::filesystem::path workFolder);

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal or timed out
  bool timedOut = false;
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, ChildOptions options = {});
  // A server: stdout and stderr into logFile.
  ChildProcess(std::vector<std::string> argv, std::filesystem::path logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends signal to the program itself (not its group).
  void Signal(int signal) const;
  // The exit status (128 + the signal when a signal ended it), or nothing
  // when it still runs after limit; it is left running then.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  // Waits for the end; on overrun stops it and says so. Collects the output.
  RunResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  void Stop();
  // What the program wrote so far: the log file, or stdout then stderr.
  std::string Log() const;

 private:
  void Reaped(int status);

  pid_t pid_ = -1;
  std::optional<int> status_;  // the raw wait status once reaped
  std::filesystem::path logFile_;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

// Starts argv and waits for it in one go.
RunResult RunProgram(std::vector<std::string> argv, ChildOptions options = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// Full path of a program found along PATH and the sbin folders, or empty.
std::string FindProgram(const std::string& name);

}  // namespace kavrin::test
