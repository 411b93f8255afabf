#include "app_win/folder_picker_win.h"

#include <shlobj.h>

#include <memory>

#include "app_win/win_text.h"
#include "text/text_rules.h"

namespace kavrin {
namespace {

// The callback gets no value of its own (lParam 0): it reads the record.
const std::string* gInitialFolder = nullptr;

int CALLBACK BrowseCallback(HWND browser, UINT notification, LPARAM, LPARAM) {
  if (notification == BFFM_INITIALIZED && gInitialFolder != nullptr && !gInitialFolder->empty()) {
    const std::wstring folder = WideFromGbk(*gInitialFolder);
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
  }
  return 1;
}

struct IdListFree {
  void operator()(LPITEMIDLIST list) const { CoTaskMemFree(list); }
};

}  // namespace

BROWSEINFOW BrowseInfoFor(const BrowseOptions& options, std::wstring& titleStorage) {
  titleStorage = options.title ? WideFromGbk(*options.title) : std::wstring(L"请选择一个文件夹");
  BROWSEINFOW info{};
  info.hwndOwner = options.owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = nullptr;
  info.lpszTitle = titleStorage.c_str();
  info.ulFlags = (options.showEditBox.value_or(false) ? BIF_EDITBOX : 0u) |
                 (options.newDialogStyle.value_or(true) ? BIF_NEWDIALOGSTYLE : 0u) |
                 (options.includeFiles.value_or(false) ? BIF_BROWSEINCLUDEFILES : 0u);
  info.lpfn = &BrowseCallback;
  info.lParam = 0;
  return info;
}

std::string BrowseForFolder(ProgramRecords& records, const BrowseOptions& options) {
  std::wstring title;
  BROWSEINFOW info = BrowseInfoFor(options, title);
  records.pickerInitialFolder = options.initialFolder.value_or(std::string());
  gInitialFolder = &records.pickerInitialFolder;
  // The newer browser needs COM on this thread; balanced here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring path(MAX_PATH + 1, L'\0');
  bool chosen = false;
  if (std::unique_ptr<ITEMIDLIST, IdListFree> item(SHBrowseForFolderW(&info)); item) {
    chosen = SHGetPathFromIDListW(item.get(), path.data()) != FALSE;
  }
  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  if (!chosen) {
    return {};
  }
  path.resize(path.find(L'\0'));
  return TrimBlanks(GbkFromWide(path));
}

void ChangeFolderCommand(DownloadContext& ctx,
                         const std::function<std::string(ProgramRecords&)>& browse) {
  const std::string folder = browse ? browse(ctx.records) : std::string();
  if (!folder.empty()) {
    ctx.window.SetBoxText(Box::编辑框2, folder);
  }
}

}  // namespace kavrin
