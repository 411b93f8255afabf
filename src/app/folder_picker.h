// The folder browser behind the change button (按钮1).
//
// BrowseForFolder runs a modal folder chooser on the window thread and gives
// the chosen folder's path as a code page 936 text, or the empty text when the
// user cancels. The chooser itself is a FolderDialog so tests can answer in
// its place.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "download/program_records.h"

class QWidget;

namespace kavrin {

// Returns the chosen folder, or an empty QString on cancel.
using FolderDialog =
    std::function<QString(QWidget* owner, const QString& title, const QString& initialFolder,
                          QFileDialog::Options options)>;

// QFileDialog::getExistingDirectory.
QString RunFolderDialog(QWidget* owner, const QString& title, const QString& initialFolder,
                        QFileDialog::Options options);

// Every option may be left out; newDialogStyle left out means true.
struct BrowseOptions {
  std::optional<std::string> title{};  // default "请选择一个文件夹"
  std::optional<bool> includeFiles{};  // files listed beside folders
  std::optional<std::string> initialFolder{};
  // Qt's chooser always has a name field; kept for callers, not honoured.
  std::optional<bool> showEditBox{};
  std::optional<bool> newDialogStyle{};  // false: no button for a new folder
  QWidget* owner = nullptr;              // disabled while the chooser is open
};

// Stores initialFolder in records.pickerInitialFolder (the chooser reads it
// from there), runs the chooser and trims ASCII and full-width spaces from
// both ends of the result.
std::string BrowseForFolder(ProgramRecords& records, const FolderDialog& dialog,
                            const BrowseOptions& options = {});

// Click on 按钮1: the chosen folder into 编辑框2. A cancel keeps the save
// folder as it was, so a start never fails for want of a folder the user had.
void ChangeFolderCommand(DownloadContext& ctx, const FolderDialog& dialog);

}  // namespace kavrin
