// The window's command line: kavrin [--help | --version] [--] [LINK].
// A desktop entry hands a clicked link as LINK; it only fills the URL box,
// nothing starts by itself. Parsed before the toolkit starts, so --help and
// --version work without a display.
#pragma once

#include <string>
#include <vector>

namespace kavrin {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  std::string link;   // as given; empty when none (kRun)
  std::string error;  // why the line was refused (kRefuse)
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string CommandLineUsage();
std::string VersionText();

// Exit status for a refused command line.
constexpr int kExitBadCommandLine = 2;

}  // namespace kavrin
