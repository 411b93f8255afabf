/*
 * Compares the whole failure sentence, once with both names filled in and once with both empty.
 */
#include "app_common/engine_failure_text.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(EngineLoadFailedText, NamesTheLibraryAndTheFunction) {
  EXPECT_EQ(EngineLoadFailedText(u"C:\\程序\\xldl.dll", u"XL_Init"),
            u"无法载入下载引擎 C:\\程序\\xldl.dll 的函数 XL_Init，程序将退出。");
  EXPECT_EQ(EngineLoadFailedText(u"", u""), u"无法载入下载引擎  的函数 ，程序将退出。");
}

}  // namespace
}  // namespace kavrin
