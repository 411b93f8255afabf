// What kavrin-get needs from its platform: its arguments and folders as
// UTF-8 (the file system's bytes on POSIX), the path separator, whether
// stderr is a terminal, and the stop request (Ctrl+C, and on POSIX also
// SIGTERM) that pauses the downloads.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace kavrin::cli {

// The arguments without the program name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// folder (UTF-8, "" for the current one) made absolute and normal, without
// a trailing separator except for a root. Throws std::filesystem::filesystem_error.
std::string AbsoluteFolder(const std::string& folder);

// folder + separator + name, with no second separator after a root.
std::string JoinPath(const std::string& folder, const std::string& name);

bool StderrIsTerminal();
// Columns of the terminal on stderr; 80 when unknown.
int StderrTerminalWidth();

// From now on a stop request sets flag (to 1) instead of ending the process;
// a console shows UTF-8 output and the line-redraw escapes as written.
void InstallStopHandlers(volatile std::sig_atomic_t& flag);

}  // namespace kavrin::cli
