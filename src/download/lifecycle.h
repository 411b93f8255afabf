// Start-up, shut-down and the small commands of the main window, on the
// window thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "download/program_records.h"

namespace kavrin {

// Engine start (on failure "引擎初始化失败" and EndProgram(0); returns false
// then), the default save folder into 编辑框2, the suggestion timer on.
bool WindowCreated(DownloadContext& ctx, const std::string& defaultSaveFolder);
void WindowDestroying(DownloadContext& ctx);
void PauseCommand(DownloadContext& ctx);
// Resuming the task whose failure stopped the monitor turns the monitor on
// again with its period.
void ResumeCommand(DownloadContext& ctx);
// Tick of 时钟2: the text after the URL box's last "/" into 编辑框3.
void SuggestFileName(DownloadContext& ctx);
// 编辑框3 took the focus: the suggestion stops for good.
void StopSuggestion(DownloadContext& ctx);

std::string NameFromUrl(std::string_view url);

// programDir + "/下载目录"; when the program directory is not writable,
// downloadDir + "/下载目录", or homeDir + "/下载目录" when there is no download
// directory that code page 936 holds exactly (nullopt). Code page 936 texts
// like every program text: the caller converts file-system paths at the edge.
// separator is the platform's ('\\' on Windows, where the program directory
// of a program in a drive's root is "D:").
std::string DefaultSaveFolder(const std::string& programDir, bool programDirWritable,
                              const std::optional<std::string>& downloadDir,
                              const std::string& homeDir, char separator = '/');

}  // namespace kavrin
