// The program itself as a child process: where it runs, how it ends.
#include <signal.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/engine_failure.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program offscreen with no arguments and no library path to find its
// engine by; stopped at the end if still alive.
ChildProcess RunOffscreen(const fs::path& program) {
  ChildOptions options;
  options.setEnv = {{"QT_QPA_PLATFORM", "offscreen"}};
  options.unsetEnv = {"LD_LIBRARY_PATH"};
  return ChildProcess({program.string()}, options);
}

fs::path WorkingDirectory(pid_t pid) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
}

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
  ChildProcess run = RunOffscreen(KAVRIN_PROGRAM);
  ASSERT_GT(run.pid(), 0);
  const fs::path programDir = fs::path(KAVRIN_PROGRAM).parent_path();
  EXPECT_TRUE(WaitFor([&] { return WorkingDirectory(run.pid()) == programDir; }, 10s))
      << WorkingDirectory(run.pid());
  // Give the engine time to start, then close the window as a logout would.
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.WaitExit(20s), std::optional<int>(0)) << run.Log();
}

TEST(ProgramTest, MissingEngineEndsWithMinusOne) {
  TempDir alone;
  const fs::path program = alone / "kavrin";
  fs::copy_file(KAVRIN_PROGRAM, program);
  ChildProcess run = RunOffscreen(program);
  ASSERT_GT(run.pid(), 0);
  // The error box waits for the user: the program must not end by itself.
  EXPECT_EQ(run.WaitExit(1500ms), std::nullopt);
  // Closing it ends the run through the fatal path, not the normal end.
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.WaitExit(20s), std::optional<int>(255)) << run.Log();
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
