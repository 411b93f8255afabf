/*
 * Checks how the engine's raw information block becomes a TaskInfo record. Each test places values
 * at byte offsets in the fake engine's block, runs the query and compares the decoded fields. The
 * record is filled only when the engine reports success, and the file name is read as UTF-16
 * within a fixed width and converted to code page 936.
 */
#include "download/task_info.h"

#include <gtest/gtest.h>

#include "download/download_test_support.h"

namespace kavrin::test {
namespace {

// Writes one UTF-16 unit every two bytes and adds no terminator; a shorter name ends at the zero
// bytes already in the block.
void SetName(FakeEngine& engine, const std::u16string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    engine.SetInfo<char16_t>(XL_INFO_FILE_NAME + 2 * i, name[i]);
  }
}

// The values are chosen to expose a wrong width or sign. 5'000'000'000 does not fit in 32 bits, -7
// and -2 need signed reads, and 0x100 has a zero low byte, so reading just one byte of it would
// give false. 0.25 is exact in binary, which allows the plain comparison.
TEST(QueryTaskInfo, DecodesEveryField) {
  FakeEngine engine;
  engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 3);
  engine.SetInfo<std::int32_t>(XL_INFO_CONNECTIONS, 8);
  SetName(engine, u"\u6587\u4ef6 (1).zip");
  engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, 5'000'000'000);
  engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, 1'234'567'890'123);
  engine.SetInfo<float>(XL_INFO_FRACTION, 0.25F);
  engine.SetInfo<std::int32_t>(XL_INFO_ERROR_CODE, -7);
  engine.SetInfo<std::int32_t>(XL_INFO_HTTP_STATUS, 206);
  engine.SetInfo<std::int64_t>(XL_INFO_ELAPSED_MS, 90'000);
  engine.SetInfo<std::int64_t>(XL_INFO_RESUMED_SIZE, 1'000);
  engine.SetInfo<std::int64_t>(XL_INFO_WRITTEN_SIZE, -2);
  engine.SetInfo<std::int32_t>(XL_INFO_SPEED, 123'456);
  engine.SetInfo<std::int32_t>(XL_INFO_RETRIES, 2);
  engine.SetInfo<std::int32_t>(XL_INFO_MAX_CONNECTIONS, 16);
  engine.SetInfo<std::int32_t>(XL_INFO_RANGE_SUPPORTED, 0x100);  // any non-zero value

  TaskInfo info;
  ASSERT_TRUE(QueryTaskInfo(engine, 9, info));

  EXPECT_EQ(engine.calls, std::vector<std::string>{"QueryTaskInfoEx 9"});
  EXPECT_TRUE(engine.queryBlockWasZero);
  EXPECT_EQ(info.status, 3);
  EXPECT_EQ(info.connections, 8);
  EXPECT_EQ(info.fileName, Gbk(u8"文件 (1).zip"));
  EXPECT_EQ(info.totalSize, 5'000'000'000);
  EXPECT_EQ(info.downloadedSize, 1'234'567'890'123);
  EXPECT_EQ(info.fraction, 0.25F);
  EXPECT_EQ(info.errorCode, -7);
  EXPECT_EQ(info.httpStatus, 206);
  EXPECT_EQ(info.elapsedMs, 90'000);
  EXPECT_EQ(info.resumedSize, 1'000);
  EXPECT_EQ(info.writtenSize, -2);
  EXPECT_EQ(info.speed, 123'456);
  EXPECT_EQ(info.retries, 2);
  EXPECT_EQ(info.maxConnections, 16);
  EXPECT_TRUE(info.rangeSupported);
}

// A name of 260 units fills the field and leaves no room for a NUL. The 'x' units behind it would
// show up in the result if the reader searched for a terminator past the field's end.
TEST(QueryTaskInfo, NameWithoutTerminatorIsReadWithinItsWidth) {
  FakeEngine engine;
  SetName(engine, std::u16string(XL_INFO_FILE_NAME_WIDTH / 2, u'n'));
  // Whatever follows the name's field is no part of it.
  for (std::size_t offset = XL_INFO_FILE_NAME + XL_INFO_FILE_NAME_WIDTH;
       offset < XL_INFO_TOTAL_SIZE; offset += 2) {
    engine.SetInfo<char16_t>(offset, u'x');
  }
  TaskInfo info;
  ASSERT_TRUE(QueryTaskInfo(engine, 1, info));
  EXPECT_EQ(info.fileName, std::string(260, 'n'));
}

// The fake's block holds status 4, yet the record keeps 2: nothing is copied before the result is
// checked.
TEST(QueryTaskInfo, FailureLeavesTheRecordUntouched) {
  FakeEngine engine;
  engine.queryResult = 0;
  engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 4);
  TaskInfo info;
  info.status = 2;
  info.fileName = "kept";
  EXPECT_FALSE(QueryTaskInfo(engine, 1, info));
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.fileName, "kept");
  EXPECT_EQ(info.speed, 0);
}

// The record starts with true, so the false must come from the zero in the block and not from a
// default.
TEST(QueryTaskInfo, ZeroTruthIsFalse) {
  FakeEngine engine;
  TaskInfo info;
  info.rangeSupported = true;
  ASSERT_TRUE(QueryTaskInfo(engine, 1, info));
  EXPECT_FALSE(info.rangeSupported);
}

}  // namespace
}  // namespace kavrin::test
