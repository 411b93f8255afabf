/*
 * Blocks on an error box built from the library and function names, then ends the process, so
 * callers never regain control.
 */
#include "app/engine_failure.h"

#include <QMessageBox>

#include <cstdlib>

#include "app_common/engine_failure_text.h"

namespace kavrin {

void EngineLoadFailed(const std::string& library, const std::string& function) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavrin"),
                  QString::fromStdU16String(EngineLoadFailedText(
                      QString::fromStdString(library).toStdU16String(),
                      QString::fromStdString(function).toStdU16String())),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Skips static destructors and atexit handlers, and main's locals are never destroyed.
  std::_Exit(-1);
}

}  // namespace kavrin
