// ProgramStart: the program directory becomes the current directory, the
// program-wide records and their exit cleanup come to life, the window is
// created invisible and WindowCreated starts the engine; only then is the
// window shown and the event loop run. Exit codes: 0 at the normal end and
// when the engine does not start; -1 (255) when the engine library or one of
// its functions is missing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/exit_cleanup.h"
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/pumping_fetcher.h"
#include "app/quit_signals.h"
#include "download/engine_loader.h"
#include "download/lifecycle.h"
#include "download/program_records.h"
#include "download/settings.h"

namespace {

// The run cannot go on without the engine: say which library and function
// failed, then leave at once, without the exit cleanup.
[[noreturn]] void EngineLoadFailed(const std::string& library, const std::string& function) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavrin"),
                  QStringLiteral("无法载入下载引擎 %1 的函数 %2，程序将退出。")
                      .arg(QString::fromStdString(library), QString::fromStdString(function)),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  std::_Exit(-1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  const QString programDirectory = kavrin::ProgramDirectory();
  QDir::setCurrent(programDirectory.isEmpty() ? QStringLiteral("/") : programDirectory);
  // The library is opened at the first engine call, not here.
  const std::unique_ptr<kavrin::EngineCalls> engine = kavrin::MakeEngineLoader(
      QFile::encodeName(programDirectory).toStdString(), &EngineLoadFailed);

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
  window.Connect(ctx);
  // kill, Ctrl+C and logout close the window like its close box.
  const kavrin::QuitSignals quitSignals([&window] {
    window.close();
    QCoreApplication::quit();
  });

  if (!kavrin::WindowCreated(ctx, kavrin::DefaultSaveFolderOf(programDirectory)) || endedWith) {
    return endedWith.value_or(0);
  }
  window.ShowCentred();
  window.编辑框1->setFocus();
  QApplication::exec();
  return endedWith.value_or(0);
}
