#include "cli/platform.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace kavrin::cli {
namespace {

volatile std::sig_atomic_t* gStopFlag = nullptr;

void OnStopSignal(int) {
  if (gStopFlag != nullptr)
    *gStopFlag = 1;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string AbsoluteFolder(const std::string& folder) {
  std::filesystem::path path =
      folder.empty() ? std::filesystem::current_path() : std::filesystem::absolute(folder);
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

int StderrTerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

void InstallStopHandlers(volatile std::sig_atomic_t& flag) {
  gStopFlag = &flag;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace kavrin::cli
