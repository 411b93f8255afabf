/*
 * Asks for a folder through a dialog passed in as a callable and puts the answer in the window's
 * box. Texts are GBK outside the dialog call and QString inside it.
 */
#include "app/folder_picker.h"

#include "app/qt_text.h"
#include "text/text_rules.h"

namespace kavrin {

QString RunFolderDialog(QWidget* owner, const QString& title, const QString& initialFolder,
                        QFileDialog::Options options) {
  return QFileDialog::getExistingDirectory(owner, title, initialFolder, options);
}

std::string BrowseForFolder(ProgramRecords& records, const FolderDialog& dialog,
                            const BrowseOptions& options) {
  const QString title =
      options.title ? FromGbk(*options.title) : QStringLiteral("请选择一个文件夹");
  QFileDialog::Options flags;
  if (!options.includeFiles.value_or(false)) {
    flags |= QFileDialog::ShowDirsOnly;
  }
  if (!options.newDialogStyle.value_or(true)) {
    flags |= QFileDialog::ReadOnly;  // the read-only chooser offers no new folder
  }
  // Overwritten on each call, so leaving out initialFolder clears the earlier one.
  records.pickerInitialFolder = options.initialFolder.value_or(std::string());

  // Without a dialog the result is empty, the same as a cancelled one.
  const QString chosen =
      dialog ? dialog(options.owner, title, FromGbk(records.pickerInitialFolder), flags)
             : QString();
  return TrimBlanks(ToGbk(chosen));
}

void ChangeFolderCommand(DownloadContext& ctx, const FolderDialog& dialog) {
  const std::string folder = BrowseForFolder(ctx.records, dialog);
  // Cancelling gives an empty text, and the box then keeps its folder.
  if (!folder.empty()) {
    ctx.window.SetBoxText(Box::编辑框2, folder);
  }
}

}  // namespace kavrin
