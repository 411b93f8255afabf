// Click on 按钮5: the save folder opened by the desktop's file manager.
#pragma once

#include <QUrl>

#include <functional>

#include "download/window_ops.h"

namespace kavrin {

// Opens a URL with the desktop's handler; the result is not looked at.
using UrlOpener = std::function<bool(const QUrl& url)>;

// QDesktopServices::openUrl.
bool OpenUrlOnDesktop(const QUrl& url);

// 编辑框2 as it reads now, handed over as a local-file URL (never through a
// shell command), so no path can be read as a command or an option. Nothing
// is shown when the folder cannot be opened.
void OpenFolderCommand(WindowOps& window, const UrlOpener& open);

}  // namespace kavrin
