#include "engine_client/engine_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine_client/engine_location.h"
#include "engine_client/fake_xldl.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// The base class is initialized before the members, so the message is built while both strings are
// still whole; the moves come after it.
struct LoadFailure : std::runtime_error {
  LoadFailure(std::string library, std::string function)
      : std::runtime_error(library + " " + function),
        library(std::move(library)),
        function(std::move(function)) {}
  std::string library;
  std::string function;
};

// The handler keeps a pointer to this object, so each test declares it before the engine, which is
// then destroyed first.
struct Failures {
  int count = 0;
  EngineLoadFailure Handler() {
    return [this](const std::string& library, const std::string& function) {
      ++count;
      throw LoadFailure(library, function);
    };
  }
};

TEST(EngineLoader, ProgramDirectoryComesFirst) {
  Failures failures;
  auto engine = MakeEngineLoader(kFakes + "/beside", failures.Handler());
  EXPECT_EQ(engine->Init(), kBesideVariant * 100 + 1);
  EXPECT_EQ(engine->UnInit(), kBesideVariant);
  EXPECT_EQ(failures.count, 0);
}

// An engine library on the system's search path (the "system" variant is on
// this test program's) is someone else's: it must not stand in for ours.
TEST(EngineLoader, NeverTheSystemSearch) {
  Failures failures;
  TempDir empty;
  auto engine = MakeEngineLoader(empty.path().string(), failures.Handler());
  EXPECT_THROW(engine->UnInit(), LoadFailure);
  EXPECT_EQ(failures.count, 1);
}

TEST(EngineLoader, EveryCallReachesTheLibrary) {
  Failures failures;
  auto engine = MakeEngineLoader(kFakes + "/beside", failures.Handler());
  const unsigned char block[4] = {};
  EXPECT_EQ(engine->CreateTask(block), kBesideVariant * 1000U);
  EXPECT_EQ(engine->StartTask(5), 6);
  EXPECT_EQ(engine->StopTask(5), 7);
  unsigned char info[4] = {};
  EXPECT_EQ(engine->QueryTaskInfoEx(9, info), 1);
  EXPECT_EQ(info[0], 9);
  char16_t out[260] = {};
  EXPECT_EQ(engine->ParseThunderPrivateUrl(u"t", out, 260), kBesideVariant);
  EXPECT_EQ(out[0], u't');
}

TEST(EngineLoader, LibraryStaysLoadedBetweenCalls) {
  Failures failures;
  auto engine = MakeEngineLoader(kFakes + "/beside", failures.Handler());
  // The library's own state survives: one load for the loader's lifetime.
  EXPECT_EQ(engine->Init(), kBesideVariant * 100 + 1);
  // The counter lives in the library, so 102 proves the same copy answered; a reload would have
  // started again at 101.
  EXPECT_EQ(engine->Init(), kBesideVariant * 100 + 2);
}

TEST(EngineLoader, MissingFunctionFailsOnlyAtItsOwnFirstCall) {
  Failures failures;
  const std::string directory = kFakes + "/partial";
  auto engine = MakeEngineLoader(directory, failures.Handler());
  EXPECT_EQ(engine->UnInit(), kPartialVariant);
  EXPECT_EQ(engine->StartTask(1), 2);
  try {
    engine->StopTask(1);
    // The handler must throw, as there is no function to go on to.
    FAIL() << "a missing function must not return";
  } catch (const LoadFailure& failure) {
    EXPECT_EQ(failure.library, kLibrary);
    EXPECT_EQ(failure.function, "XL_StopTask");
  }
  EXPECT_EQ(failures.count, 1);
  // The other functions stay usable (the program would have ended).
  EXPECT_EQ(engine->UnInit(), kPartialVariant);
}

TEST(EngineLoader, MissingLibraryFailsAtTheFirstCallNotBefore) {
  Failures failures;
  TempDir empty;
  auto engine =
      MakeEngineLoaderFor("libkavrin_absent_engine.so", empty.path().string(), failures.Handler());
  // Creating the loader must not touch the library yet.
  EXPECT_EQ(failures.count, 0);
  try {
    // The null block is never written to, because the load fails before any library function runs.
    engine->QueryTaskInfoEx(1, nullptr);
    FAIL() << "a missing library must not return";
  } catch (const LoadFailure& failure) {
    EXPECT_EQ(failure.library, "libkavrin_absent_engine.so");
    EXPECT_EQ(failure.function, "XL_QueryTaskInfoEx");
  }
  EXPECT_EQ(failures.count, 1);
}

TEST(LoadEngineNow, AMissingLibrarySaysWhereItWasLookedFor) {
  TempDir root;
  fs::create_directories(root / "bin");
  std::string error;
  EXPECT_EQ(LoadEngineNow((root / "bin").string(), error), nullptr);
  // The error has to name each path tried, not just the last one.
  for (const std::string& place : EngineCandidatePaths((root / "bin").string(), kLibrary)) {
    EXPECT_NE(error.find(place), std::string::npos) << place << " not in: " << error;
  }
}

TEST(LoadEngineNow, AMissingFunctionIsNamedBeforeAnyCall) {
  std::string error;
  // The library itself opens here; one missing function is enough to refuse it.
  EXPECT_EQ(LoadEngineNow(kFakes + "/partial", error), nullptr);
  EXPECT_NE(error.find(kLibrary), std::string::npos) << error;
  EXPECT_NE(error.find("XL_StopTask"), std::string::npos) << error;
}

}  // namespace
}  // namespace kavrin::test
