/*
 * Passes the folder shown in 编辑框2 to the opener as a file URL; an empty opener does nothing.
 */
#include "app/open_folder.h"

#include <QDesktopServices>

#include "app/qt_text.h"

namespace kavrin {

bool OpenUrlOnDesktop(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

void OpenFolderCommand(WindowOps& window, const UrlOpener& open) {
  if (open) {
    open(QUrl::fromLocalFile(FromGbk(window.BoxText(Box::编辑框2))));
  }
}

}  // namespace kavrin
