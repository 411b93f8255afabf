/*
 * Checks that ExitCleanup clears the ProgramRecords it was given once, through Run or else at the
 * end of its scope. Both tests start from Filled, whose fields hold content, so an emptied field
 * proves that the cleanup ran.
 */
#include "app_common/exit_cleanup.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

ProgramRecords Filled() {
  ProgramRecords records;
  records.currentTask = 9;
  records.taskRequest = {"u", "t2", "t3", "f", "s", 1, 1, 1};
  records.lastResolvedText = std::string(1000, 'x');
  records.pickerInitialFolder = "/p";
  return records;
}

TEST(ExitCleanupTest, RunsOnceAndReleasesTheTexts) {
  ProgramRecords records = Filled();
  {
    ExitCleanup cleanup(records);
    EXPECT_FALSE(cleanup.done());
    cleanup.Run();
    EXPECT_TRUE(cleanup.done());
    EXPECT_TRUE(records.lastResolvedText.empty());
    // A capacity back at that of a new string shows the 1000 characters were released, not just
    // cut to length zero.
    EXPECT_EQ(records.lastResolvedText.capacity(), std::string().capacity());
    EXPECT_TRUE(records.pickerInitialFolder.empty());
    EXPECT_TRUE(records.taskRequest.url.empty());
    EXPECT_TRUE(records.taskRequest.saveFolder.empty());
    EXPECT_EQ(records.taskRequest.flag1, 0);
    // A later Run, and the end of scope, leave records written since alone.
    records.lastResolvedText = "after";
    cleanup.Run();
  }
  EXPECT_EQ(records.lastResolvedText, "after");
}

TEST(ExitCleanupTest, RunsAtTheEndOfScope) {
  ProgramRecords records = Filled();
  { ExitCleanup cleanup(records); }
  EXPECT_TRUE(records.lastResolvedText.empty());
  EXPECT_TRUE(records.taskRequest.fileName.empty());
}

}  // namespace
}  // namespace kavrin
