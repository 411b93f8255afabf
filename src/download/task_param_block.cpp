// Serialises a TaskRequest into the fixed block XL_CreateTask reads.
#include "download/task_param_block.h"

namespace kavrin {

TaskParamBlockResult BuildTaskParamBlock(const TaskRequest& request) {
  return BuildTaskBlock({
      .url = GbkToUtf16(request.url),  // with its NUL; the empty text: nothing
      .text2 = GbkToUtf16(request.text2),
      .text3 = GbkToUtf16(request.text3),
      .fileName = GbkToUtf16(request.fileName),
      .saveFolder = GbkToUtf16(request.saveFolder),
      // Only exactly 1 sets a flag; any other value, negative ones too, leaves 0.
      .flag1 = request.flag1 == 1,
      .flag2 = request.flag2 == 1,
      .flag3 = request.flag3 == 1,
  });
}

}  // namespace kavrin
