/*
 * Raises real signals in the test process and checks that QuitSignals passes them on later, from
 * the event loop, and gives up its signal handling when destroyed.
 */
#include "app/quit_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "app/app_test_support.h"

namespace kavrin::test {
namespace {

TEST(QuitSignalsTest, EachSignalReachesTheHandlerThroughTheEventLoop) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int quits = 0;
    const QuitSignals quit([&quits] { ++quits; });
    ASSERT_EQ(::raise(signal), 0);
    // Nothing runs inside the signal handler itself.
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(WaitUntil([&] { return quits == 1; }, 5000)) << signal;
  }
}

TEST(QuitSignalsTest, DefaultActionsComeBackAfterwards) {
  {
    const QuitSignals quit([] {});
  }
  struct sigaction current {};
  // With a null new action, sigaction just reads the current one.
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace kavrin::test
