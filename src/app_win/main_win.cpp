// ProgramStart on Windows: OLE for the window thread, the program directory
// becomes the current directory, the program-wide records and their exit
// cleanup come to life, the window is created invisible and WindowCreated
// starts the engine; only then is the window shown and the message loop
// run. Exit codes: 0 at the normal end and when the engine does not start;
// -1 when the engine library or one of its functions is missing; 2 for a
// refused command line (command_line.h).
#include <windows.h>
// After windows.h, whose types it needs.
#include <ole2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_common/command_line.h"
#include "app_common/exit_cleanup.h"
#include "app_win/console_text.h"
#include "app_win/engine_failure_win.h"
#include "app_win/main_window_win.h"
#include "app_win/program_directory_win.h"
#include "app_win/pumping_fetcher_win.h"
#include "app_win/window_layout_win.h"
#include "download/lifecycle.h"
#include "download/program_records.h"
#include "download/settings.h"
#include "engine_client/engine_loader.h"
#include "engine_client/engine_location.h"
#include "text/code_page.h"
#include "text/wide_text.h"

namespace {

// OLE for the window thread, for the run.
class OleSession {
 public:
  OleSession() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleSession() {
    if (ok_) {
      OleUninitialize();
    }
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  bool ok_;
};

// Answers --help, --version and a refused line; nullopt to run the window.
std::optional<int> AnswerCommandLine(const kavrin::CommandLine& line) {
  switch (line.action) {
    case kavrin::CommandLine::Action::kHelp:
      kavrin::WriteToConsole(kavrin::CommandLineUsage(), false);
      return 0;
    case kavrin::CommandLine::Action::kVersion:
      kavrin::WriteToConsole(kavrin::VersionText(), false);
      return 0;
    case kavrin::CommandLine::Action::kRefuse:
      kavrin::WriteToConsole("kavrin: " + line.error + "\n" + kavrin::CommandLineUsage(), true);
      return kavrin::kExitBadCommandLine;
    case kavrin::CommandLine::Action::kRun:
      break;
  }
  return std::nullopt;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const kavrin::CommandLine commandLine = kavrin::ParseCommandLine(kavrin::Utf8CommandLine());
  if (const std::optional<int> answered = AnswerCommandLine(commandLine)) {
    return *answered;
  }
  const OleSession ole;
  const std::wstring programDirectory = kavrin::ProgramDirectory();
  // A program in a drive's root has the directory "D:", which is the root as "D:\".
  SetCurrentDirectoryW((programDirectory + L"\\").c_str());
  // The library is opened at the first engine call, not here.
  const std::unique_ptr<kavrin::EngineCalls> engine =
      kavrin::MakeEngineLoader(kavrin::OwnProgramFolder(), &kavrin::EngineLoadFailed);

  kavrin::ProgramRecords records;
  kavrin::ExitCleanup exitCleanup(records);
  const kavrin::Settings settings = kavrin::BuiltInSettings();
  kavrin::MainWindow window;
  kavrin::DownloadContext ctx{window, *engine, records, settings, kavrin::PumpingFetcher()};
  std::optional<int> endedWith;
  window.endProgram = [&](int exitCode) {
    exitCleanup.Run();
    endedWith = exitCode;
    ShowWindow(window.handle(), SW_HIDE);
    PostQuitMessage(exitCode);
  };

  if (!kavrin::WindowCreated(ctx, kavrin::DefaultSaveFolderOf(programDirectory)) || endedWith) {
    return endedWith.value_or(0);
  }
  // Events reach the handlers only with the engine running, so closing shuts
  // down only an engine that started.
  window.Connect(ctx);
  // A link handed over (a browser passing a "thunder://" link) waits in the
  // URL box as if typed; only the start button starts it.
  if (!commandLine.link.empty()) {
    window.SetBoxText(kavrin::Box::编辑框1, kavrin::Utf8ToGbk(commandLine.link));
  }
  window.ShowCentred();
  SetFocus(window.ControlHandle(kavrin::kId编辑框1));
  const int loopCode = kavrin::RunMessageLoop(window);
  return endedWith.value_or(loopCode == 0 ? 0 : loopCode);
}
