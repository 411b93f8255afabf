// The program itself as a child process: where it runs, how it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/engine_failure.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs program offscreen with no arguments; killed at the end if still alive.
class ProgramRun {
 public:
  explicit ProgramRun(const fs::path& program) {
    // Everything the child needs is made before fork: only exec after it.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("LD_LIBRARY_PATH=")) {
        env.emplace_back(entry);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string path = program.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
  }
  ~ProgramRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // The exit status, or nothing when it has not ended in time.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  fs::path WorkingDirectory() const {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid_) + "/cwd", error);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(ProgramTest, RunsInItsOwnDirectoryAndEndsWithZeroWhenClosed) {
  ProgramRun run(KAVRIN_PROGRAM);
  ASSERT_GT(run.pid(), 0);
  const fs::path programDir = fs::path(KAVRIN_PROGRAM).parent_path();
  EXPECT_TRUE(WaitFor([&] { return run.WorkingDirectory() == programDir; }, 10s))
      << run.WorkingDirectory();
  // Give the engine time to start, then close the window as a logout would.
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.WaitExit(20s), std::optional<int>(0));
}

TEST(ProgramTest, MissingEngineEndsWithMinusOne) {
  TempDir alone;
  const fs::path program = alone / "kavrin";
  fs::copy_file(KAVRIN_PROGRAM, program);
  ProgramRun run(program);
  ASSERT_GT(run.pid(), 0);
  // The error box waits for the user: the program must not end by itself.
  EXPECT_EQ(run.WaitExit(1500ms), std::nullopt);
  // Closing it ends the run through the fatal path, not the normal end.
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.WaitExit(20s), std::optional<int>(255));
}

// In a child process: the box names library and function, then -1.
TEST(EngineLoadFailedDeathTest, BoxNamesLibraryAndFunctionThenMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
              std::fprintf(stderr, "icon %d parent %d text %s\n", static_cast<int>(box->icon()),
                           box->parentWidget() != nullptr, box->text().toStdString().c_str());
              box->accept();
            }
          }
        });
        closer.start(20);
        EngineLoadFailed("libxldl.so", "XL_QueryTaskInfoEx");
      },
      ::testing::ExitedWithCode(255), "icon 3 parent 0 text .*libxldl\\.so.*XL_QueryTaskInfoEx");
}

}  // namespace
}  // namespace kavrin::test
