// kavrin-get: downloads one link with libxldl.so (xldl.dll on Windows) from
// the command line, for scripts and for the benchmark. It drives the engine
// through the same seven calls as the program, so what works here works there.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/platform.h"
#include "cli/run_download.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = kavrin::cli::ProgramArguments(argc, argv);
  kavrin::cli::ParsedArguments parsed = kavrin::cli::ParseArguments(args);
  if (!parsed.arguments) {
    std::fprintf(stderr, "kavrin-get: %s\n%s", parsed.error.c_str(), kavrin::cli::Usage().c_str());
    return kavrin::cli::kExitBadArguments;
  }
  if (parsed.arguments->help) {
    std::fputs(kavrin::cli::Usage().c_str(), stdout);
    return kavrin::cli::kExitComplete;
  }
  if (parsed.arguments->version) {
    std::fputs(kavrin::cli::VersionText().c_str(), stdout);
    return kavrin::cli::kExitComplete;
  }
  kavrin::cli::InstallStopHandlers(stopRequested);
  try {
    return kavrin::cli::RunDownload(*parsed.arguments, stopRequested);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrin-get: %s\n", e.what());
    return kavrin::cli::kExitFailed;
  }
}
