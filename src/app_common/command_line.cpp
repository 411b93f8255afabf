#include "app_common/command_line.h"

#ifndef KAVRIN_VERSION
#error KAVRIN_VERSION must be set by the build
#endif

namespace kavrin {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  bool haveLink = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      // Help wins over everything else on the line, as is usual.
      return {CommandLine::Action::kHelp, {}, {}};
    } else if (!optionsEnded && arg == "--version") {
      line.action = CommandLine::Action::kVersion;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return {CommandLine::Action::kRefuse, {}, "unknown option " + arg};
    } else if (haveLink) {
      return {CommandLine::Action::kRefuse, {}, "only one link may be given"};
    } else {
      line.link = arg;
      haveLink = true;
    }
  }
  if (line.action == CommandLine::Action::kVersion) {
    line.link.clear();
  }
  return line;
}

std::string CommandLineUsage() {
  return "usage: kavrin [LINK]\n"
         "  Opens the download window; LINK (http, https, ftp, ftps or thunder://)\n"
         "  goes into the URL box, ready to start. Nothing starts by itself.\n"
         "  -h, --help  show this text\n"
         "  --version   show the version\n"
         "  --          end of options (for a link that starts with '-')\n";
}

std::string VersionText() {
  return "kavrin " KAVRIN_VERSION "\n";
}

}  // namespace kavrin
