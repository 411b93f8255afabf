// A shared library opened by absolute path and the functions looked up in
// it: dlopen on Linux (engine_library_posix.cpp), LoadLibraryW on Windows
// (engine_library_win.cpp). Never a search by bare name.
#pragma once

#include <memory>
#include <string>

namespace kavrin {

struct LibraryCloser {
  void operator()(void* library) const;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The library at `path`; null with `error` in the platform's words when it
// cannot be loaded.
LibraryHandle OpenLibrary(const std::string& path, std::string& error);

// The address of `function`; null with `error` set when the library lacks it.
void* FindFunction(void* library, const char* function, std::string& error);

}  // namespace kavrin
