#include "cli/platform.h"

#include <windows.h>

#include <filesystem>

#include "text/wide_text.h"

namespace kavrin::cli {
namespace {

volatile std::sig_atomic_t* gStopFlag = nullptr;

// Runs on a thread of its own: only the flag is touched here.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gStopFlag != nullptr) {
    *gStopFlag = 1;
    return TRUE;
  }
  return FALSE;
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  return Utf8CommandLine();
}

std::string AbsoluteFolder(const std::string& folder) {
  std::filesystem::path path = folder.empty() ? std::filesystem::current_path()
                                              : std::filesystem::absolute(PathFromUtf8(folder));
  std::string text = Utf8FromPath(path.lexically_normal().make_preferred());
  // "C:\" keeps its separator: without it the text names the drive's current folder.
  while (text.size() > 3 && IsSeparator(text.back()))
    text.pop_back();
  return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int StderrTerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0)
      return width;
  }
  return 80;
}

void InstallStopHandlers(volatile std::sig_atomic_t& flag) {
  gStopFlag = &flag;
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode))
    SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace kavrin::cli
