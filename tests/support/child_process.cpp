#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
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

// The process id keeps parallel test processes apart, the counter the children of one process.
std::filesystem::path CaptureFile(const char* stream) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() / ("kavrin-child-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(counter++) + "." + stream);
}

// The test's environment with options' changes.
std::vector<std::string> Environment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    // A name about to be set is dropped here, or the child would get two entries for it. A name in
    // both setEnv and unsetEnv ends up set.
    if (!options.setEnv.contains(name) &&
        std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) ==
            options.unsetEnv.end()) {
      env.emplace_back(entry);
    }
  }
  for (const auto& [name, value] : options.setEnv)
    env.push_back(name + "=" + value);
  return env;
}

// The pointers reach into strings, which must stay alive and unchanged until the spawn; the
// closing null marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options)
    : logFile_(options.logFile) {
  if (logFile_.empty()) {
    outFile_ = CaptureFile("out");
    errFile_ = CaptureFile("err");
  }
  std::vector<std::string> env = Environment(options);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input sees the end at once instead of waiting on a terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto& out = logFile_.empty() ? outFile_ : logFile_;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (logFile_.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    // Must follow the opening of stdout, as actions run in the order added. Sharing one open file,
    // the two streams also share its offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // Added after the opens, so a relative logFile still resolves against the test's own folder.
  if (!options.workFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workFolder.c_str());
  // Its own group, so that Stop reaches a server's workers too. A test
  // runner may ignore or block SIGINT and SIGTERM; the child must see them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the group, default signals and mask set above would be ignored.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawn does not search PATH, so argv[0] must be a path.
  int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildOptions InFolder(std::filesystem::path workFolder) {
  ChildOptions options;
  options.workFolder = std::move(workFolder);
  return options;
}

namespace {

ChildOptions LogTo(std::filesystem::path logFile) {
  ChildOptions options;
  options.logFile = std::move(logFile);
  return options;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::filesystem::path logFile)
    : ChildProcess(std::move(argv), LogTo(std::move(logFile))) {}

ChildProcess::~ChildProcess() {
  Stop();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!outFile_.empty())
    std::filesystem::remove(outFile_, ec);
  if (!errFile_.empty())
    std::filesystem::remove(errFile_, ec);
}

// Once reaped, the process number may be given to another process, so it is forgotten here and
// later signals cannot hit a stranger.
void ChildProcess::Reaped(int status) {
  status_ = status;
  pid_ = -1;
}

bool ChildProcess::running() {
  if (pid_ <= 0)
    return false;
  int status = 0;
  // WNOHANG returns 0 at once while the child runs. The call that returns the pid also reaps it,
  // so the status must be stored now.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    Reaped(status);
    return false;
  }
  return true;
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0)
    ::kill(pid_, signal);
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status_)
    return std::nullopt;
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

RunResult ChildProcess::Wait(std::chrono::milliseconds limit) {
  RunResult result;
  // A child ended by a signal in time takes neither branch: exitCode stays -1 and timedOut false.
  if (!WaitExit(limit) && pid_ > 0) {
    result.timedOut = true;
    Stop();
  } else if (status_ && WIFEXITED(*status_)) {
    result.exitCode = WEXITSTATUS(*status_);
  }
  result.out = ReadAll(logFile_.empty() ? outFile_ : logFile_);
  if (!errFile_.empty())
    result.err = ReadAll(errFile_);
  return result;
}

void ChildProcess::Stop() {
  if (pid_ <= 0)
    return;
  // Kept aside because running() resets pid_ to -1 on reaping, while the final SIGKILL still needs
  // the group's number.
  const pid_t group = pid_;
  ::kill(-group, SIGTERM);
  // 100 polls of 20 ms give the child about two seconds to end by itself.
  for (int i = 0; i < 100 && running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(-group, SIGKILL);  // daemons' workers left in the group
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    Reaped(status);
  }
}

std::string ChildProcess::Log() const {
  if (!logFile_.empty())
    return ReadAll(logFile_);
  return ReadAll(outFile_) + ReadAll(errFile_);
}

RunResult RunProgram(std::vector<std::string> argv, ChildOptions options,
                     std::chrono::milliseconds limit) {
  ChildProcess run(std::move(argv), std::move(options));
  return run.Wait(limit);
}
std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    auto candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return {};
}

}  // namespace kavrin::test
