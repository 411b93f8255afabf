// A fresh folder under the system temp folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace kavrin::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A new empty folder under the system temp folder; throws when none can be
// made (temp_dir_posix.cpp, temp_dir_win.cpp).
std::filesystem::path MakeTempFolder();

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace kavrin::test
