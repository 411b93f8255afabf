// The download logic's own texts as code page 936 bytes (the UTF-8 text in
// the comment above each), so they need no conversion at run time.
#pragma once

#include <string_view>

namespace kavrin::texts {

// "引擎初始化失败"
inline constexpr std::string_view kEngineInitFailed =
    "\xd2\xfd\xc7\xe6\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc";
// "下载目录"
inline constexpr std::string_view kSaveFolderName = "\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc";
// "请正确填写任务信息！"
inline constexpr std::string_view kFillTaskInfo =
    "\xc7\xeb\xd5\xfd\xc8\xb7\xcc\xee\xd0\xb4\xc8\xce\xce\xf1\xd0\xc5\xcf\xa2\xa3\xa1";
// "提示"
inline constexpr std::string_view kTitleHint = "\xcc\xe1\xca\xbe";
// "无法解析该链接！"
inline constexpr std::string_view kCannotDecodeLink =
    "\xce\xde\xb7\xa8\xbd\xe2\xce\xf6\xb8\xc3\xc1\xb4\xbd\xd3\xa3\xa1";
// "链接太长，无法下载！"
inline constexpr std::string_view kUrlTooLong =
    "\xc1\xb4\xbd\xd3\xcc\xab\xb3\xa4\xa3\xac\xce\xde\xb7\xa8\xcf\xc2\xd4\xd8\xa3\xa1";
// "文件名太长！"
inline constexpr std::string_view kFileNameTooLong =
    "\xce\xc4\xbc\xfe\xc3\xfb\xcc\xab\xb3\xa4\xa3\xa1";
// "保存目录太长！"
inline constexpr std::string_view kSaveFolderTooLong =
    "\xb1\xa3\xb4\xe6\xc4\xbf\xc2\xbc\xcc\xab\xb3\xa4\xa3\xa1";
// "任务信息太长！"
inline constexpr std::string_view kTaskInfoTooLong =
    "\xc8\xce\xce\xf1\xd0\xc5\xcf\xa2\xcc\xab\xb3\xa4\xa3\xa1";
// "下载失败！，"
inline constexpr std::string_view kResolveFailed =
    "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc\xa3\xa1\xa3\xac";
// "提示："
inline constexpr std::string_view kTitleHintColon = "\xcc\xe1\xca\xbe\xa3\xba";
// "下载失败！可能是您的资源有问题！"
inline constexpr std::string_view kDownloadFailed =
    "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc\xa3\xa1\xbf\xc9\xc4\xdc\xca\xc7\xc4\xfa\xb5\xc4\xd7\xca\xd4"
    "\xb4\xd3\xd0\xce\xca\xcc\xe2\xa3\xa1";
// "下载完成"
inline constexpr std::string_view kDownloadComplete = "\xcf\xc2\xd4\xd8\xcd\xea\xb3\xc9";

}  // namespace kavrin::texts
