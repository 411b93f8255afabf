#include "task_block.h"

#include <cstring>
#include <span>

#include "text/code_page.h"
#include "xldl_blocks.h"

namespace kavrin::cli {
namespace {

// Copies text with its zero unit into the field; false when it does not fit.
bool PutText(std::vector<std::uint8_t>& block, int offset, int width, const std::string& text) {
  Bytes utf16 = MultiByteToUtf16(text, kCodePageUtf8);
  if (utf16.empty())
    utf16 = {0, 0};  // the empty text is just its zero unit
  if (utf16.size() > static_cast<std::size_t>(width))
    return false;
  std::memcpy(block.data() + offset, utf16.data(), utf16.size());
  return true;
}

void PutInt32(std::vector<std::uint8_t>& block, int offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) {
    block[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  }
}

}  // namespace

TaskBlock BuildTaskBlock(const CliTask& task) {
  TaskBlock result;
  std::vector<std::uint8_t> block(XL_PARAM_SIZE, 0);
  if (!PutText(block, XL_PARAM_URL, XL_PARAM_URL_WIDTH, task.url)) {
    result.tooLong = "URL";
  } else if (!PutText(block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH, task.fileName)) {
    result.tooLong = "file name";
  } else if (!PutText(block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH, task.saveFolder)) {
    result.tooLong = "save folder";
  }
  if (!result.tooLong.empty())
    return result;
  // Referer, cookie and the three flags stay zero: the engine's best defaults.
  PutInt32(block, XL_PARAM_FIXED_5, 5);
  PutInt32(block, XL_PARAM_FIXED_1, 1);
  result.bytes = std::move(block);
  return result;
}

std::string Utf16FieldToUtf8(const std::uint8_t* bytes, std::size_t width) {
  // Utf16ToMultiByte stops at the first zero unit; a field without one ends
  // at its width.
  return Utf16ToMultiByte(std::span<const std::uint8_t>(bytes, width), kCodePageUtf8);
}

}  // namespace kavrin::cli
