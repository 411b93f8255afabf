#include "engine_client/engine_location.h"

#include <filesystem>
#include <system_error>

#ifndef KAVRIN_ENGINE_FOLDER_FROM_PROGRAM
#error KAVRIN_ENGINE_FOLDER_FROM_PROGRAM must be set by the build
#endif

namespace kavrin {

std::string_view EngineLibraryName() {
  return "libxldl.so";
}

std::string OwnProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

std::string_view EngineFolderFromProgram() {
  return KAVRIN_ENGINE_FOLDER_FROM_PROGRAM;
}

std::vector<std::string> EngineCandidatePaths(const std::string& programDirectory,
                                              const std::string& libraryName,
                                              std::string_view folderFromProgram) {
  if (programDirectory.empty()) {
    return {};
  }
  namespace fs = std::filesystem;
  const fs::path program(programDirectory);
  std::vector<std::string> paths{(program / libraryName).string()};
  if (!folderFromProgram.empty()) {
    const fs::path installed = (program / folderFromProgram / libraryName).lexically_normal();
    if (installed.string() != paths.front()) {
      paths.push_back(installed.string());
    }
  }
  return paths;
}

}  // namespace kavrin
