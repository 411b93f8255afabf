// The start button: classify the link and create the task.
#pragma once

#include <string>

#include "download/program_records.h"

namespace kavrin {

void StartCommand(DownloadContext& ctx);
void StartDirectTask(DownloadContext& ctx);
// true when the engine decoded the link; target untouched otherwise.
bool DecodeThunderLink(DownloadContext& ctx, const std::string& link, std::string& target);
// false when the request does not fit the block (a message was shown, no task).
bool CreateAndStartTask(DownloadContext& ctx);

}  // namespace kavrin
