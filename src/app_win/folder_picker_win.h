// The folder browser behind the change button (按钮1): the shell's own
// browser, run modally on the window thread.
#pragma once

#include <windows.h>
// After windows.h, whose types it needs.
#include <shlobj.h>

#include <functional>
#include <optional>
#include <string>

#include "download/program_records.h"

namespace kavrin {

// Every option may be left out; newDialogStyle left out means true.
struct BrowseOptions {
  std::optional<std::string> title{};  // default "请选择一个文件夹"
  std::optional<bool> includeFiles{};  // BIF_BROWSEINCLUDEFILES
  std::optional<std::string> initialFolder{};
  std::optional<bool> showEditBox{};     // BIF_EDITBOX
  std::optional<bool> newDialogStyle{};  // BIF_NEWDIALOGSTYLE
  HWND owner = nullptr;
};

// The browse description as BrowseForFolder fills it; title points into
// titleStorage, which must outlive its use.
BROWSEINFOW BrowseInfoFor(const BrowseOptions& options, std::wstring& titleStorage);

// Stores initialFolder in records.pickerInitialFolder (the browser's callback
// selects it from there), runs the browser and gives the chosen folder's path
// with ASCII and full-width spaces trimmed from both ends; "" on cancel or for
// an item with no file-system path.
std::string BrowseForFolder(ProgramRecords& records, const BrowseOptions& options = {});

// Click on 按钮1: the chosen folder into 编辑框2. A cancel keeps the save
// folder as it was, as in the other window.
void ChangeFolderCommand(DownloadContext& ctx,
                         const std::function<std::string(ProgramRecords&)>& browse);

}  // namespace kavrin
