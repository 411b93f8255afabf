/*
 * Checks the ordered list of paths at which the engine library is looked for, given the program's
 * folder and a relative private folder. A table drives the first test; each row compares the whole
 * list, so order, count and the normalised spelling all matter. The second test checks the folder
 * that the build itself configures.
 */
#include "engine_client/engine_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin {
namespace {

struct LocationCase {
  const char* what;
  std::string programDirectory;
  // Relative to programDirectory: from /opt/k/x/bin, ../../lib/kavrin climbs two levels and gives
  // /opt/k/lib/kavrin.
  std::string folderFromProgram;
  std::vector<std::string> expected;
};

TEST(EngineLocation, ProgramFolderFirstThenTheInstallsPrivateFolder) {
  const std::vector<LocationCase> cases = {
      {"usual install",
       "/usr/bin",
       "../lib/kavrin",
       {"/usr/bin/libxldl.so", "/usr/lib/kavrin/libxldl.so"}},
      {"staged install under DESTDIR",
       "/tmp/stage/usr/local/bin",
       "../lib/kavrin",
       {"/tmp/stage/usr/local/bin/libxldl.so", "/tmp/stage/usr/local/lib/kavrin/libxldl.so"}},
      {"deeper bin folder",
       "/opt/k/x/bin",
       "../../lib/kavrin",
       {"/opt/k/x/bin/libxldl.so", "/opt/k/lib/kavrin/libxldl.so"}},
      {"trailing slash",
       "/usr/bin/",
       "../lib/kavrin",
       {"/usr/bin/libxldl.so", "/usr/lib/kavrin/libxldl.so"}},
      {"private folder is the program folder", "/opt/k", ".", {"/opt/k/libxldl.so"}},
      {"no private folder configured", "/opt/k", "", {"/opt/k/libxldl.so"}},
      {"program folder unknown: nothing, never a bare name", "", "../lib/kavrin", {}},
  };
  for (const LocationCase& c : cases) {
    // The streamed text names the row, as the loop alone would not show which one failed.
    EXPECT_EQ(EngineCandidatePaths(c.programDirectory, "libxldl.so", c.folderFromProgram),
              c.expected)
        << c.what;
  }
}

TEST(EngineLocation, TheBuildConfiguresARelativeFolder) {
  const std::string folder(EngineFolderFromProgram());
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.front(), '/') << "must stay relative so DESTDIR installs work: " << folder;
}

}  // namespace
}  // namespace kavrin
