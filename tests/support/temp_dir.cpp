#include "support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace kavrin::test {

TempDir::TempDir() : path_(MakeTempFolder()) {}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give write back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Must run before increment(), which opens this folder to descend into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The walk yields only entries below path_, so the folder itself is handled here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kavrin::test
