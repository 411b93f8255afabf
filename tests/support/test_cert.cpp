#include "support/test_cert.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

extern char** environ;

namespace kavrin::test {
namespace {

// Runs argv to completion with output into logFile; returns its exit status,
// or -1 when it cannot start or has to be killed.
int RunToCompletion(std::vector<std::string> argv, const std::filesystem::path& logFile,
                    std::chrono::seconds limit) {
  std::vector<char*> args;
  for (auto& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TestCertificate MakeTestCertificate(const std::filesystem::path& dir) {
  std::string openssl = FindProgram("openssl");
  if (openssl.empty())
    throw std::runtime_error("openssl program not found");
  TestCertificate cert{dir / "cert.pem", dir / "key.pem"};
  // An EC key is made in milliseconds; a CA:TRUE self-signed leaf lets the
  // certificate serve as its own trust anchor.
  int status = RunToCompletion({openssl,
                                "req",
                                "-x509",
                                "-newkey",
                                "ec",
                                "-pkeyopt",
                                "ec_paramgen_curve:prime256v1",
                                "-nodes",
                                "-keyout",
                                cert.keyFile.string(),
                                "-out",
                                cert.certFile.string(),
                                "-days",
                                "2",
                                "-subj",
                                "/CN=127.0.0.1",
                                "-addext",
                                "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                "-addext",
                                "basicConstraints=critical,CA:TRUE"},
                               dir / "openssl.log", std::chrono::seconds(30));
  if (status != 0 || !std::filesystem::exists(cert.certFile) ||
      !std::filesystem::exists(cert.keyFile)) {
    throw std::runtime_error("openssl could not make the test certificate");
  }
  return cert;
}

}  // namespace kavrin::test
