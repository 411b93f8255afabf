// Serialises a TaskRequest into the fixed block XL_CreateTask reads.
#include "download/task_param_block.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "xldl_blocks.h"

namespace kavrin {
namespace {

struct TextField {
  TaskField field;
  const std::string* text;
  std::size_t offset;
  std::size_t width;  // bytes, the terminating NUL included
};

}  // namespace

TaskParamBlockResult BuildTaskParamBlock(const TaskRequest& request) {
  const std::array<TextField, 5> fields{{
      {TaskField::url, &request.url, XL_PARAM_URL, XL_PARAM_URL_WIDTH},
      {TaskField::text2, &request.text2, XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH},
      {TaskField::text3, &request.text3, XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH},
      {TaskField::fileName, &request.fileName, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH},
      {TaskField::saveFolder, &request.saveFolder, XL_PARAM_SAVE_FOLDER,
       XL_PARAM_SAVE_FOLDER_WIDTH},
  }};

  TaskParamBlockResult result;
  std::array<Bytes, 5> converted;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    converted[i] = GbkToUtf16(*fields[i].text);  // with its NUL; empty text: nothing
    if (converted[i].size() > fields[i].width) {
      // Never cut: a shortened link or path names something else.
      result.fieldTooLong = fields[i].field;
      return result;
    }
  }

  Bytes block(XL_PARAM_SIZE, 0);
  block[XL_PARAM_FIXED_5] = 5;
  block[XL_PARAM_FIXED_1] = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::copy(converted[i].begin(), converted[i].end(),
              block.begin() + static_cast<std::ptrdiff_t>(fields[i].offset));
  }
  // Only exactly 1 sets a flag; any other value, negative ones too, leaves 0.
  block[XL_PARAM_FLAG1] = request.flag1 == 1 ? 1 : 0;
  block[XL_PARAM_FLAG2] = request.flag2 == 1 ? 1 : 0;
  block[XL_PARAM_FLAG3] = request.flag3 == 1 ? 1 : 0;
  result.block = std::move(block);
  return result;
}

}  // namespace kavrin
