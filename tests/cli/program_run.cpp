/*
 * Runs a program as a child process in a chosen folder and collects its exit code and output. Both
 * output streams go to temporary files, so a child that prints a lot cannot block on a full pipe.
 * A positive pid_ means the child still has to be reaped; Wait sets it to -1 afterwards, and the
 * destructor kills and reaps a child left over before it removes the files.
 */
#include "cli/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavrin::test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process id separates test processes running at once and the counter separates files within
// one, as in "kavrin-get-41-0.out" for process 41.
std::filesystem::path OutputFile(const char* stream) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() / ("kavrin-get-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(counter++) + "." + stream);
}

}  // namespace

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& workFolder)
    : outFile_(OutputFile("out")), errFile_(OutputFile("err")) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn; the null
  // entry ends the list.
  std::vector<char*> raw;
  for (auto& a : argv)
    raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so the output files are opened before the folder changes.
  // The program starts after it, so a relative program path is looked up from workFolder.
  posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  // A test runner may ignore SIGINT; the child must see it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A blocked signal stays blocked in a new program, so the child starts with an empty mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int rc = posix_spawn(&pid_, raw[0], &actions, &attr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove(outFile_, ec);
  std::filesystem::remove(errFile_, ec);
}

void ProgramRun::Signal(int signal) const {
  // After Wait pid_ is -1, which kill would take as every process the caller may signal.
  if (pid_ > 0)
    ::kill(pid_, signal);
}

RunResult ProgramRun::Wait(std::chrono::seconds limit) {
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (pid_ > 0) {
    // Polls without blocking, so the time limit below can be checked every 20 ms.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A child ended by a signal has no exit code, so the result keeps its initial value.
      if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // The killed child is reaped here, and what it had written so far is still returned.
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.out = ReadAll(outFile_);
  result.err = ReadAll(errFile_);
  return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workFolder, std::chrono::seconds limit) {
  ProgramRun run(program, args, workFolder);
  return run.Wait(limit);
}

}  // namespace kavrin::test
