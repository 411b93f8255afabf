/*
 * Shows a modal error box naming the library and function, then ends the process once the box is
 * closed.
 */
#include "app/engine_failure.h"

#include <QMessageBox>

#include <cstdlib>

namespace kavrin {

void EngineLoadFailed(const std::string& library, const std::string& function) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavrin"),
                  QStringLiteral("无法载入下载引擎 %1 的函数 %2，程序将退出。")
                      .arg(QString::fromStdString(library), QString::fromStdString(function)),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Skips destructors and atexit handlers.
  std::_Exit(-1);
}

}  // namespace kavrin
