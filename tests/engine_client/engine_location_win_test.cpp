// Windows: the engine beside the program only, by absolute path.
#include "engine_client/engine_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin {
namespace {

// An empty expected list means there is no place to load from, so nothing is tried.
struct LocationCase {
  const char* what;
  std::string programDirectory;
  std::vector<std::string> expected;
};

TEST(EngineLocation, BesideTheProgramByAbsolutePathOnly) {
  const std::vector<LocationCase> cases = {
      {"usual install", "C:\\Program Files\\Kavrin", {"C:\\Program Files\\Kavrin\\xldl.dll"}},
      {"trailing backslash", "C:\\k\\", {"C:\\k\\xldl.dll"}},
      {"forward slashes", "Z:/work/bin", {"Z:\\work\\bin\\xldl.dll"}},
      {"a UTF-8 folder stays UTF-8",
       "C:\\\xe4\xb8\x8b\xe8\xbd\xbd",
       {"C:\\\xe4\xb8\x8b\xe8\xbd\xbd\\xldl.dll"}},
      {"network share", "\\\\server\\share\\k", {"\\\\server\\share\\k\\xldl.dll"}},
      {"relative folder: would go through the search path", "bin", {}},
      {"no drive: relative to the current drive", "\\k", {}},
      {"program folder unknown", "", {}},
  };
  for (const LocationCase& c : cases) {
    EXPECT_EQ(EngineCandidatePaths(c.programDirectory, "xldl.dll"), c.expected) << c.what;
  }
}

// With an empty folder there is no second place to look, unlike an install that keeps the engine
// in a private library folder.
TEST(EngineLocation, NoPrivateFolderOnWindows) {
  EXPECT_EQ(EngineFolderFromProgram(), "");
  EXPECT_EQ(EngineLibraryName(), "xldl.dll");
}

}  // namespace
}  // namespace kavrin
