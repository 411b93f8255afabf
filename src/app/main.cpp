// ProgramStart: the program directory becomes the current directory, the
// program-wide records and their exit cleanup come to life, the window is
// created invisible and WindowCreated starts the engine; only then is the
// window shown and the event loop run. Exit codes: 0 at the normal end and
// when the engine does not start; -1 (255) when the engine library or one of
// its functions is missing; 2 for a refused command line (command_line.h).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app_common/command_line.h"
#include "app/engine_failure.h"
#include "app_common/exit_cleanup.h"
#include "app/main_window.h"
#include "app/offered_link.h"
#include "app/program_directory.h"
#include "app/pumping_fetcher.h"
#include "app/quit_signals.h"
#include "engine_client/engine_loader.h"
#include "download/lifecycle.h"
#include "download/program_records.h"
#include "download/settings.h"

int main(int argc, char** argv) {
  const kavrin::CommandLine commandLine =
      kavrin::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (commandLine.action) {
    case kavrin::CommandLine::Action::kHelp:
      std::fputs(kavrin::CommandLineUsage().c_str(), stdout);
      return 0;
    case kavrin::CommandLine::Action::kVersion:
      std::fputs(kavrin::VersionText().c_str(), stdout);
      return 0;
    case kavrin::CommandLine::Action::kRefuse:
      std::fprintf(stderr, "kavrin: %s\n%s", commandLine.error.c_str(),
                   kavrin::CommandLineUsage().c_str());
      return kavrin::kExitBadCommandLine;
    case kavrin::CommandLine::Action::kRun:
      break;
  }
  // The toolkit sees only the program name: the line is ours, and a link
  // must never be taken for one of its options.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication app(toolkitArgc, argv);
  // Ties the window to its desktop entry (and so to its icon) on the desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral(KAVRIN_APP_ID));

  const QString programDirectory = kavrin::ProgramDirectory();
  QDir::setCurrent(programDirectory.isEmpty() ? QStringLiteral("/") : programDirectory);
  // The library is opened at the first engine call, not here.
  const std::unique_ptr<kavrin::EngineCalls> engine = kavrin::MakeEngineLoader(
      QFile::encodeName(programDirectory).toStdString(), &kavrin::EngineLoadFailed);

  kavrin::ProgramRecords records;
  kavrin::ExitCleanup exitCleanup(records);

  const kavrin::Settings settings = kavrin::BuiltInSettings();
  kavrin::MainWindow window;
  kavrin::DownloadContext ctx{window, *engine, records, settings, kavrin::PumpingFetcher()};
  std::optional<int> endedWith;
  window.endProgram = [&](int exitCode) {
    exitCleanup.Run();
    endedWith = exitCode;
    window.hide();
    QCoreApplication::exit(exitCode);
  };
  // kill, Ctrl+C and logout close the window like its close box (also while
  // a box of the start-up is open).
  const kavrin::QuitSignals quitSignals([&window] {
    window.close();
    // exit, not quit: quit waits for an open modal box, exit ends every loop.
    QCoreApplication::exit(0);
  });

  if (!kavrin::WindowCreated(ctx, kavrin::DefaultSaveFolderOf(programDirectory)) || endedWith) {
    return endedWith.value_or(0);
  }
  // Events reach the handlers only with the engine running, so closing shuts
  // down only an engine that started.
  window.Connect(ctx);
  kavrin::OfferLink(window, commandLine.link);
  window.ShowCentred();
  window.编辑框1->setFocus();
  QApplication::exec();
  return endedWith.value_or(0);
}
