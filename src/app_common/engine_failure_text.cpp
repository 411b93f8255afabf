#include "app_common/engine_failure_text.h"

namespace kavrin {

std::u16string EngineLoadFailedText(std::u16string_view library, std::u16string_view function) {
  std::u16string text = u"无法载入下载引擎 ";
  text += library;
  text += u" 的函数 ";
  text += function;
  text += u"，程序将退出。";
  return text;
}

}  // namespace kavrin
