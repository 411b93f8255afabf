#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace kavrin::test {

// CreateDirectoryW fails on a name that exists, so a new folder is ours alone.
std::filesystem::path MakeTempFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / ("kavrin-test-" + std::to_string(random()));
    if (CreateDirectoryW(folder.c_str(), nullptr))
      return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  throw std::runtime_error("no new folder in " + base.string());
}

}  // namespace kavrin::test
