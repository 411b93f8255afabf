// The command line's downloads, all at once, from start to end through the
// engine's seven calls.
#pragma once

#include <csignal>

#include "cli/arguments.h"

namespace kavrin::cli {

enum ExitCode : int {
  kExitComplete = 0,
  kExitFailed = 1,
  kExitBadArguments = 2,
  kExitInterrupted = 130,
};

// stopRequested is set from a signal handler; the downloads still running are
// then paused, their partial data kept for the next run, and
// kExitInterrupted returned. Otherwise kExitFailed when any one failed.
int RunDownload(const Arguments& arguments, const volatile std::sig_atomic_t& stopRequested);

}  // namespace kavrin::cli
