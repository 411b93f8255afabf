#include "app_win/program_directory_win.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <shlobj.h>

#include <optional>

#include "app_win/win_text.h"
#include "download/lifecycle.h"
#include "engine_client/engine_location.h"
#include "text/wide_text.h"

namespace kavrin {
namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) {
    path.pop_back();
  }
  return path;
}

std::wstring KnownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) {
    folder = path;
  }
  CoTaskMemFree(path);
  return WithoutTrailingBackslash(folder);
}

// The code page 936 text that reads back as exactly path.
std::optional<std::string> GbkExactly(const std::wstring& path) {
  std::string gbk = GbkFromWide(path);
  if (WideFromGbk(gbk) != path) {
    return std::nullopt;
  }
  return gbk;
}

}  // namespace

std::wstring ProgramDirectory() {
  return WideFromUtf8(OwnProgramFolder());
}

bool DirectoryWritable(const std::wstring& directory) {
  const std::wstring probe =
      directory + L"\\.kavrin-write-probe-" + std::to_wstring(GetCurrentProcessId());
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

std::string DefaultSaveFolderOf(const std::wstring& programDirectory) {
  const std::wstring downloads = KnownFolder(FOLDERID_Downloads);
  std::optional<std::string> shown;
  if (!downloads.empty()) {
    shown = GbkExactly(downloads);
  }
  return DefaultSaveFolder(GbkFromWide(programDirectory), DirectoryWritable(programDirectory),
                           shown, GbkFromWide(KnownFolder(FOLDERID_Profile)), '\\');
}

}  // namespace kavrin
