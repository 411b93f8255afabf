/*
 * Loads the engine's shared library at run time and resolves its seven entry points into a table
 * of function pointers. Open tries the two places in turn, then binds each name. The handle moves
 * into the result only after every bind has succeeded, so loaded() also vouches for the whole
 * table. On failure the result carries the error text instead.
 */
#include "engine_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kavrin::cli {
namespace {

constexpr const char* kLibraryName = "libxldl.so";

// An unreadable link gives an empty string, which makes Open skip the local attempt.
std::string OwnFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string{} : exe.parent_path().string();
}

template <typename Function>
bool Bind(void* handle, const char* name, Function& slot, std::string& error) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string("function ") + name + " missing from " + kLibraryName;
    return false;
  }
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

void EngineLibrary::Closer::operator()(void* handle) const {
  ::dlclose(handle);
}

EngineLibrary EngineLibrary::Open() {
  EngineLibrary library;
  std::string folder = OwnFolder();
  void* raw = nullptr;
  std::string localError;
  if (!folder.empty()) {
    library.path_ = folder + "/" + kLibraryName;
    raw = ::dlopen(library.path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror reports only the latest failure, so this text is copied before the second dlopen can
    // replace it.
    if (raw == nullptr)
      localError = ::dlerror();
  }
  if (raw == nullptr) {
    // Without a slash in the name, dlopen uses the system search.
    library.path_ = kLibraryName;
    raw = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  }
  if (raw == nullptr) {
    const char* searchError = ::dlerror();
    library.error_ = std::string("cannot load ") + kLibraryName + ": " +
                     (searchError != nullptr ? searchError : "not found");
    if (!localError.empty())
      library.error_ += " (beside the program: " + localError + ")";
    return library;
  }
  std::unique_ptr<void, Closer> handle(raw);
  EngineFunctions& c = library.calls_;
  std::string& e = library.error_;
  // The chain stops at the first missing function, and the local handle then closes the library on
  // return.
  if (!Bind(raw, "XL_Init", c.init, e) || !Bind(raw, "XL_UnInit", c.unInit, e) ||
      !Bind(raw, "XL_CreateTask", c.createTask, e) || !Bind(raw, "XL_StartTask", c.startTask, e) ||
      !Bind(raw, "XL_StopTask", c.stopTask, e) ||
      !Bind(raw, "XL_QueryTaskInfoEx", c.queryTaskInfoEx, e) ||
      !Bind(raw, "XL_ParseThunderPrivateUrl", c.parseThunderPrivateUrl, e)) {
    return library;
  }
  library.handle_ = std::move(handle);
  return library;
}

}  // namespace kavrin::cli
