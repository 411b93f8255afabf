// The words of the fatal box shown when the engine library or one of its
// functions is missing, shared by both windows.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

// "无法载入下载引擎 <library> 的函数 <function>，程序将退出。" in UTF-16.
std::u16string EngineLoadFailedText(std::u16string_view library, std::u16string_view function);

}  // namespace kavrin
