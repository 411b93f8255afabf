// The one child-process runner every suite uses, with /bin/sh as the child:
// what reaches the child (folder, environment) and what comes back (output
// apart or in one log, exit status, signals, overruns).
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The script goes over as one argument of sh -c, so the shell alone splits and expands it.
std::vector<std::string> Shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

TEST(ChildProcessTest, RunsInTheWorkFolderWithTheEnvironmentChanged) {
  TempDir work;
  ::setenv("KAVRIN_TEST_KEPT", "kept", 1);
  ::setenv("KAVRIN_TEST_GONE", "gone", 1);
  ::setenv("KAVRIN_TEST_CHANGED", "old", 1);
  ChildOptions options = InFolder(work.path());
  options.setEnv = {{"KAVRIN_TEST_CHANGED", "new"}, {"KAVRIN_TEST_ADDED", "a b"}};
  options.unsetEnv = {"KAVRIN_TEST_GONE"};
  // ${KAVRIN_TEST_GONE-unset} has no colon, so it prints "unset" only for a variable that is
  // absent; one left behind empty would show as an empty field. The grep count of 1 checks that
  // the changed variable is listed once.
  RunResult r = RunProgram(Shell("pwd; echo \"$KAVRIN_TEST_KEPT|${KAVRIN_TEST_GONE-unset}|"
                                 "$KAVRIN_TEST_CHANGED|$KAVRIN_TEST_ADDED\"; env | "
                                 "grep -c '^KAVRIN_TEST_CHANGED='"),
                           options, 30s);
  ::unsetenv("KAVRIN_TEST_KEPT");
  ::unsetenv("KAVRIN_TEST_GONE");
  ::unsetenv("KAVRIN_TEST_CHANGED");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The expected folder has its symlinks resolved, so a temp folder reached through a link still
  // compares equal to the place the shell reports.
  EXPECT_EQ(r.out, fs::canonical(work.path()).string() + "\nkept|unset|new|a b\n1\n");
}

TEST(ChildProcessTest, ReportsHowTheChildEnded) {
  // A child killed by a signal has no exit code: RunResult gives -1 for it, while WaitExit gives
  // 128 plus the signal, so 143 for SIGTERM (15) and 137 for SIGKILL (9).
  const struct {
    const char* script;
    int exitCode;
    std::optional<int> status;
    std::string out;
    std::string err;
  } cases[] = {
      {"echo to-out; echo to-err >&2", 0, 0, "to-out\n", "to-err\n"},
      {"echo failing >&2; exit 3", 3, 3, "", "failing\n"},
      {"kill -TERM $$", -1, 128 + SIGTERM, "", ""},
      {"kill -KILL $$", -1, 128 + SIGKILL, "", ""},
  };
  for (const auto& c : cases) {
    ChildProcess run(Shell(c.script));
    // WaitExit has already seen the end when Wait is called, so the second call must still deliver
    // the exit code and the output.
    EXPECT_EQ(run.WaitExit(30s), c.status) << c.script;
    RunResult r = run.Wait(30s);
    EXPECT_FALSE(r.timedOut) << c.script;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
    EXPECT_FALSE(run.running()) << c.script;
  }
}

TEST(ChildProcessTest, SignalReachesTheChildAndAnOverrunIsStopped) {
  // The trap answers SIGINT; the wait loop keeps it alive until then.
  ChildProcess run(
      Shell("trap 'echo interrupted; exit 7' INT; echo ready; "
            "while :; do sleep 0.05; done"));
  // Up to 600 rounds of 50 ms, 30 s in all. "ready" is printed after the trap is set, so a SIGINT
  // sent from here on meets the trap and not the default action, which would kill the shell.
  for (int i = 0; i < 600 && run.Log().empty(); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(run.Log(), "ready\n");
  EXPECT_EQ(run.WaitExit(100ms), std::nullopt);
  EXPECT_TRUE(run.running()) << "a bounded wait must leave the child running";
  run.Signal(SIGINT);
  RunResult r = run.Wait(30s);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.out, "ready\ninterrupted\n");

  // The loop never ends and SIGTERM is ignored, so the child is gone after Wait only if it was
  // stopped by something stronger.
  ChildProcess stuck(Shell("trap '' TERM; while :; do sleep 0.05; done"));
  RunResult overrun = stuck.Wait(200ms);
  EXPECT_TRUE(overrun.timedOut);
  EXPECT_EQ(overrun.exitCode, -1);
  EXPECT_FALSE(stuck.running());
}

TEST(ChildProcessTest, ServerOutputGoesToOneLogAndStopReachesItsGroup) {
  TempDir dir;
  const fs::path log = dir / "server.log";
  const fs::path pidFile = dir / "worker.pid";
  // A worker in the background that ignores SIGTERM, as a daemon may leave one.
  ChildProcess server(Shell("echo out; echo err >&2; (trap '' TERM; sleep 600; :) & echo $! > " +
                            pidFile.string() + "; wait"),
                      log);
  for (int i = 0; i < 600 && !fs::exists(pidFile); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(pidFile));
  std::string worker;
  // The shell creates the file before echo writes into it, so an existing pid file can still be
  // empty and is read again until it holds the number.
  for (int i = 0; i < 600 && worker.empty(); ++i) {
    std::ifstream(pidFile) >> worker;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(worker.empty());
  const fs::path workerProc = "/proc/" + worker;
  ASSERT_TRUE(fs::exists(workerProc));
  server.Stop();
  EXPECT_FALSE(server.running());
  EXPECT_EQ(server.Log(), "out\nerr\n");
  // The worker is gone (or only a zombie of init's for a moment).
  bool gone = false;
  // Each round assumes the worker is gone. A missing status file yields no lines and keeps that
  // answer; a State line without Z takes it back.
  for (int i = 0; i < 600 && !gone; ++i) {
    std::ifstream status(workerProc / "status");
    std::string line;
    gone = true;
    while (std::getline(status, line)) {
      if (line.starts_with("State:") && line.find('Z') == std::string::npos)
        gone = false;
    }
    if (!gone)
      std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the worker outlived Stop";
}

TEST(ChildProcessTest, MissingProgramThrows) {
  // The failure has to surface in the constructor, not later as an exit status.
  EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
}  // namespace kavrin::test
