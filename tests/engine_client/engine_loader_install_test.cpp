// The loader in an install's layout: the engine in the private library
// folder the build configured, reached from the program's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine_client/engine_loader.h"
#include "engine_client/engine_location.h"
#include "engine_client/fake_xldl.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// An install under root: bin/ as the program folder, the engine variant in
// the private library folder the build configured.
fs::path MakeInstall(const TempDir& root, const char* variant) {
  const fs::path bin = root / "bin";
  const fs::path engineFolder = bin / fs::path(std::string(EngineFolderFromProgram()));
  fs::create_directories(bin);
  fs::create_directories(engineFolder);
  fs::copy_file(kFakes + "/" + variant + "/" + kLibrary, engineFolder / kLibrary);
  return bin;
}

EngineLoadFailure Refuse(int& count) {
  return [&count](const std::string& library, const std::string& function) {
    ++count;
    throw std::runtime_error(library + " " + function);
  };
}

TEST(EngineLoader, InstalledFolderWhenTheProgramDirectoryHasNone) {
  int failures = 0;
  TempDir root;
  const fs::path bin = MakeInstall(root, "installed");
  auto engine = MakeEngineLoader(bin.string(), Refuse(failures));
  EXPECT_EQ(engine->UnInit(), kInstalledVariant);
  EXPECT_EQ(failures, 0);
}

TEST(EngineLoader, ProgramDirectoryBeatsTheInstalledFolder) {
  int failures = 0;
  TempDir root;
  const fs::path bin = MakeInstall(root, "installed");
  fs::copy_file(kFakes + "/beside/" + kLibrary, bin / kLibrary);
  auto engine = MakeEngineLoader(bin.string(), Refuse(failures));
  EXPECT_EQ(engine->UnInit(), kBesideVariant);
}

}  // namespace
}  // namespace kavrin::test
