#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace kavrin::test {

std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

}  // namespace kavrin::test
