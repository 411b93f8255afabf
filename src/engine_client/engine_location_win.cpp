// Paths are UTF-8, so a folder with characters outside the system's code
// page still reaches LoadLibraryW intact.
#include "engine_client/engine_location.h"

#include <windows.h>

#include <filesystem>

#include "text/wide_text.h"

namespace kavrin {
namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// folder\name with backslashes only and one between the two.
std::wstring Join(std::wstring folder, std::wstring_view name) {
  for (wchar_t& c : folder) {
    if (c == L'/')
      c = L'\\';
  }
  while (!folder.empty() && IsSeparator(folder.back()))
    folder.pop_back();
  return folder + L'\\' + std::wstring(name);
}

}  // namespace

std::string_view EngineLibraryName() {
  return "xldl.dll";
}

std::string OwnProgramFolder() {
  // Long paths too: the buffer grows until the name fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0)
      return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  const std::size_t slash = name.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Utf8FromWide(name.substr(0, slash));
}

// Beside the program only: the installer puts the engine there.
std::string_view EngineFolderFromProgram() {
  return {};
}

std::vector<std::string> EngineCandidatePaths(const std::string& programDirectory,
                                              const std::string& libraryName,
                                              std::string_view folderFromProgram) {
  const std::wstring program = WideFromUtf8(programDirectory);
  if (!IsAbsoluteWindowsPath(program))
    return {};
  const std::wstring name = WideFromUtf8(libraryName);
  std::vector<std::string> paths{Utf8FromWide(Join(program, name))};
  if (!folderFromProgram.empty()) {
    const std::filesystem::path installed =
        std::filesystem::path(Join(Join(program, WideFromUtf8(folderFromProgram)), name))
            .lexically_normal();
    if (Utf8FromWide(installed.native()) != paths.front())
      paths.push_back(Utf8FromWide(installed.native()));
  }
  return paths;
}

}  // namespace kavrin
