#include "engine_client/engine_library.h"

#include <dlfcn.h>

namespace kavrin {
namespace {

std::string LastError(const std::string& fallback) {
  const char* detail = dlerror();
  return detail != nullptr ? detail : fallback;
}

}  // namespace

void LibraryCloser::operator()(void* library) const {
  dlclose(library);
}

LibraryHandle OpenLibrary(const std::string& path, std::string& error) {
  LibraryHandle library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library)
    error = LastError(path);
  return library;
}

void* FindFunction(void* library, const char* function, std::string& error) {
  dlerror();
  void* found = dlsym(library, function);
  if (found == nullptr)
    error = LastError(function);
  return found;
}

}  // namespace kavrin
