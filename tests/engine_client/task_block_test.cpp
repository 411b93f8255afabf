// The client's block builder from UTF-16 texts; the window's field layout is
// tested through BuildTaskParamBlock in tests/download.
#include "engine_client/task_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "text/utf16_text.h"
#include "xldl_blocks.h"

namespace kavrin {
namespace {

Bytes Field(const Bytes& block, std::size_t offset, std::size_t width) {
  return Bytes(block.begin() + static_cast<std::ptrdiff_t>(offset),
               block.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

// texts' bytes followed by zeros up to the field's width.
Bytes Padded(const Bytes& text, std::size_t width) {
  Bytes out = text;
  out.resize(width, 0);
  return out;
}

TEST(BuildTaskBlock, TextsGoInAsGivenOutsideCodePage936Too) {
  // A name the window's code page cannot hold reaches the engine intact.
  const Bytes name = Utf16Bytes(u"T\u1ea3i xu\u1ed1ng \U0001F600.bin", true);
  const Bytes folder = Utf16Bytes(u"/home/u/Stah\u017een\u00e9", true);
  const Bytes url = Utf16Bytes(u"http://127.0.0.1/a", true);
  TaskBlockTexts texts;
  texts.url = url;
  texts.fileName = name;
  texts.saveFolder = folder;
  const TaskBlock built = BuildTaskBlock(texts);
  ASSERT_FALSE(built.fieldTooLong);
  ASSERT_EQ(built.block.size(), static_cast<std::size_t>(XL_PARAM_SIZE));
  EXPECT_EQ(Field(built.block, XL_PARAM_URL, XL_PARAM_URL_WIDTH), Padded(url, XL_PARAM_URL_WIDTH));
  EXPECT_EQ(Field(built.block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH),
            Padded(name, XL_PARAM_FILE_NAME_WIDTH));
  EXPECT_EQ(Field(built.block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH),
            Padded(folder, XL_PARAM_SAVE_FOLDER_WIDTH));
  // Referer and cookie left empty stay zero.
  const Bytes text2 = Field(built.block, XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH);
  const Bytes text3 = Field(built.block, XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH);
  EXPECT_TRUE(std::all_of(text2.begin(), text2.end(), [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(text3.begin(), text3.end(), [](auto b) { return b == 0; }));
}

TEST(BuildTaskBlock, FlagsAndFixedBytes) {
  TaskBlockTexts texts;
  const TaskBlock none = BuildTaskBlock(texts);
  ASSERT_FALSE(none.fieldTooLong);
  EXPECT_EQ(std::count_if(none.block.begin(), none.block.end(), [](auto b) { return b != 0; }), 2);
  EXPECT_EQ(none.block[XL_PARAM_FIXED_5], 5);
  EXPECT_EQ(none.block[XL_PARAM_FIXED_1], 1);

  texts.flag1 = texts.flag2 = texts.flag3 = true;
  const TaskBlock all = BuildTaskBlock(texts);
  EXPECT_EQ(all.block[XL_PARAM_FLAG1], 1);
  EXPECT_EQ(all.block[XL_PARAM_FLAG2], 1);
  EXPECT_EQ(all.block[XL_PARAM_FLAG3], 1);
  EXPECT_EQ(all.block[XL_PARAM_FIXED_5], 5);
}

TEST(BuildTaskBlock, OneUnitTooManyIsNamedAndNothingIsBuilt) {
  // 259 units and the zero unit fill the name's field exactly.
  const Bytes fits = Utf16Bytes(std::u16string(259, u'\u6587'), true);
  const Bytes over = Utf16Bytes(std::u16string(260, u'\u6587'), true);
  TaskBlockTexts texts;
  texts.fileName = fits;
  EXPECT_FALSE(BuildTaskBlock(texts).fieldTooLong);
  texts.fileName = over;
  const TaskBlock refused = BuildTaskBlock(texts);
  EXPECT_EQ(refused.fieldTooLong, TaskField::fileName);
  EXPECT_TRUE(refused.block.empty());
}

}  // namespace
}  // namespace kavrin
