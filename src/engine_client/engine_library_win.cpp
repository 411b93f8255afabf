// Paths are UTF-8. A relative path is refused rather than handed to
// LoadLibraryW, which would look for it along the DLL search path.
#include "engine_client/engine_library.h"

#include <windows.h>

#include "text/wide_text.h"

namespace kavrin {
namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = "error " + std::to_string(code);
  if (length > 0 && message != nullptr) {
    std::string words = Utf8FromWide(message);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
      words.pop_back();
    text += " (" + words + ")";
  }
  LocalFree(message);
  return text;
}

}  // namespace

void LibraryCloser::operator()(void* library) const {
  FreeLibrary(static_cast<HMODULE>(library));
}

LibraryHandle OpenLibrary(const std::string& path, std::string& error) {
  const std::wstring wide = WideFromUtf8(path);
  if (!IsAbsoluteWindowsPath(wide)) {
    error = path + ": not an absolute path";
    return nullptr;
  }
  // No "cannot find" box from the system: a failure is ours to report.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD code = GetLastError();
  SetThreadErrorMode(previousMode, nullptr);
  if (library == nullptr)
    error = path + ": " + SystemMessage(code);
  return LibraryHandle(library);
}

void* FindFunction(void* library, const char* function, std::string& error) {
  FARPROC found = GetProcAddress(static_cast<HMODULE>(library), function);
  if (found == nullptr)
    error = std::string(function) + ": " + SystemMessage(GetLastError());
  return reinterpret_cast<void*>(found);
}

}  // namespace kavrin
