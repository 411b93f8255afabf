/*
 * Lays the task's texts and flags out at fixed offsets in one zero-filled block. One table drives
 * both the size check and the copying, so a field is described in a single place.
 */
#include "engine_client/task_block.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "xldl_blocks.h"

namespace kavrin {
namespace {

struct TextField {
  TaskField field;
  // Borrowed from the caller's texts for the duration of the call.
  const Bytes* text;
  std::size_t offset;
  std::size_t width;  // bytes, the terminating zero unit included
};

}  // namespace

TaskBlock BuildTaskBlock(const TaskBlockTexts& texts) {
  const std::array<TextField, 5> fields{{
      {TaskField::url, &texts.url, XL_PARAM_URL, XL_PARAM_URL_WIDTH},
      {TaskField::text2, &texts.text2, XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH},
      {TaskField::text3, &texts.text3, XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH},
      {TaskField::fileName, &texts.fileName, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH},
      {TaskField::saveFolder, &texts.saveFolder, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH},
  }};

  TaskBlock result;
  // All sizes are checked before anything is written, so a failure returns an empty block. A text
  // that exactly fills its width still fits.
  for (const TextField& field : fields) {
    if (field.text->size() > field.width) {
      result.fieldTooLong = field.field;
      return result;
    }
  }
  // The zero fill clears whatever a shorter text leaves unused.
  Bytes block(XL_PARAM_SIZE, 0);
  block[XL_PARAM_FIXED_5] = 5;
  block[XL_PARAM_FIXED_1] = 1;
  for (const TextField& field : fields) {
    std::copy(field.text->begin(), field.text->end(),
              block.begin() + static_cast<std::ptrdiff_t>(field.offset));
  }
  block[XL_PARAM_FLAG1] = texts.flag1 ? 1 : 0;
  block[XL_PARAM_FLAG2] = texts.flag2 ? 1 : 0;
  block[XL_PARAM_FLAG3] = texts.flag3 ? 1 : 0;
  result.block = std::move(block);
  return result;
}

}  // namespace kavrin
