// kavrin-get as a child process: started in a given folder with its output
// captured, waited for with a bound, killed when it overruns.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrin::test {

struct RunResult {
  int exitCode = -1;  // -1 when killed or timed out
  bool timedOut = false;
  std::string out;
  std::string err;
};

class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& workFolder);
  ~ProgramRun();  // kills a child still running
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  RunResult Wait(std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

// Starts and waits in one go.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workFolder,
                     std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace kavrin::test
