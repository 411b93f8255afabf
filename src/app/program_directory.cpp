/*
 * Finds the running executable's folder through /proc and chooses the default save folder from it,
 * the download location and the home folder.
 */
#include "app/program_directory.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include "app/qt_text.h"
#include "download/lifecycle.h"

namespace kavrin {
namespace {

// The root "/" becomes the empty text, which DirectoryWritable turns back into "/".
QString WithoutTrailingSlash(QString path) {
  while (path.endsWith(QLatin1Char('/'))) {
    path.chop(1);
  }
  return path;
}

}  // namespace

QString ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // A link that cannot be read gives the same empty text as a program in the root directory.
  if (error) {
    return {};
  }
  return WithoutTrailingSlash(QFile::decodeName(exe.parent_path().native().c_str()));
}

bool DirectoryWritable(const QString& directory) {
  const QString dir = directory.isEmpty() ? QStringLiteral("/") : directory;
  return ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

std::string DefaultSaveFolderOf(const QString& programDirectory) {
  const QString downloads =
      WithoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // Stays empty when there is no download location or its path does not survive the round trip
  // through code page 936.
  std::optional<std::string> shown;
  if (!downloads.isEmpty()) {
    shown = ToGbkExactly(downloads);
  }
  return DefaultSaveFolder(ToGbk(programDirectory), DirectoryWritable(programDirectory), shown,
                           ToGbk(WithoutTrailingSlash(QDir::homePath())));
}

}  // namespace kavrin
