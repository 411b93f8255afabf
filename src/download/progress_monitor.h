// Tick of 时钟1: the current task's figures into the status bar and the
// progress bar; completion and failure stop the timer, then say so.
#pragma once

#include <cstdint>
#include <string>

#include "program_records.h"

namespace kavrin {

void ProgressMonitor(DownloadContext& ctx);

// HH:MM:SS with hours modulo 60.
std::string FormatDuration(std::int32_t seconds);

}  // namespace kavrin
