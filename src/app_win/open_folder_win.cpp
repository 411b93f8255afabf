#include "app_win/open_folder_win.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <shellapi.h>

#include "app_win/win_text.h"

namespace kavrin {

void OpenFolderInShell(const std::string& folder) {
  const std::wstring path = WideFromGbk(folder);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return;
  }
  ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kavrin
