// The client's information decoder with each caller's name form; every field
// of the layout is checked through QueryTaskInfo in tests/download.
#include "engine_client/task_info_block.h"

#include <gtest/gtest.h>

#include <string>

#include "download/fake_engine.h"
#include "text/code_page.h"

namespace kavrin::test {
namespace {

std::string AsUtf8(std::span<const std::uint8_t> utf16) {
  return Utf16ToMultiByte(utf16, kCodePageUtf8);
}

void SetName(FakeEngine& engine, const std::u16string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    engine.SetInfo<char16_t>(XL_INFO_FILE_NAME + 2 * i, name[i]);
  }
}

TEST(QueryTask, NameTakesTheCallersTextForm) {
  FakeEngine engine;
  engine.SetInfo<std::int32_t>(XL_INFO_STATUS, XL_STATUS_COMPLETE);
  engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, 1'234'567'890'123);
  SetName(engine, u"T\u1ea3i (1).bin");
  TaskInfo info;
  ASSERT_TRUE(QueryTask(engine, 7, info, &AsUtf8));
  EXPECT_EQ(engine.calls, std::vector<std::string>{"QueryTaskInfoEx 7"});
  EXPECT_TRUE(engine.queryBlockWasZero);
  EXPECT_EQ(info.status, XL_STATUS_COMPLETE);
  EXPECT_EQ(info.downloadedSize, 1'234'567'890'123);
  // Code page 936 has no ả: only UTF-8 keeps the name a Linux folder holds.
  EXPECT_EQ(info.fileName, "T\xe1\xba\xa3i (1).bin");
  ASSERT_TRUE(QueryTask(engine, 7, info, &Utf16ToGbk));
  EXPECT_EQ(info.fileName, "T?i (1).bin");
}

TEST(QueryTask, RefusedQueryLeavesTheRecord) {
  FakeEngine engine;
  engine.queryResult = 0;
  SetName(engine, u"x");
  TaskInfo info;
  info.fileName = "kept";
  info.status = XL_STATUS_PAUSED;
  EXPECT_FALSE(QueryTask(engine, 1, info, &AsUtf8));
  EXPECT_EQ(info.fileName, "kept");
  EXPECT_EQ(info.status, XL_STATUS_PAUSED);
}

}  // namespace
}  // namespace kavrin::test
