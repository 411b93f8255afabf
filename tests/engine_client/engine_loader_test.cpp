#include "engine_client/engine_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "engine_client/thunder_link.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

// Variants built beside this test: 1 in "beside" (a program directory),
// 2 in "system" (on the test program's library search path), 3 in
// "partial" (no XL_StopTask).
const std::string kFakes = KAVRIN_FAKE_XLDL_DIR;
constexpr int kBesideVariant = 1;
constexpr int kSystemVariant = 2;
constexpr int kPartialVariant = 3;

struct LoadFailure : std::runtime_error {
  LoadFailure(std::string library, std::string function)
      : std::runtime_error(library + " " + function),
        library(std::move(library)),
        function(std::move(function)) {}
  std::string library;
  std::string function;
};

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

TEST(EngineLoader, SystemSearchWhenTheProgramDirectoryHasNone) {
  Failures failures;
  TempDir empty;
  auto engine = MakeEngineLoader(empty.path().string(), failures.Handler());
  EXPECT_EQ(engine->UnInit(), kSystemVariant);
  EXPECT_EQ(failures.count, 0);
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
    FAIL() << "a missing function must not return";
  } catch (const LoadFailure& failure) {
    EXPECT_EQ(failure.library, "libxldl.so");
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
  EXPECT_EQ(failures.count, 0);
  try {
    engine->QueryTaskInfoEx(1, nullptr);
    FAIL() << "a missing library must not return";
  } catch (const LoadFailure& failure) {
    EXPECT_EQ(failure.library, "libkavrin_absent_engine.so");
    EXPECT_EQ(failure.function, "XL_QueryTaskInfoEx");
  }
  EXPECT_EQ(failures.count, 1);
}

TEST(LoadEngineNow, FindsEveryFunctionOfTheRealEngine) {
  std::string error;
  auto engine = LoadEngineNow(KAVRIN_REAL_XLDL_DIR, error);
  ASSERT_NE(engine, nullptr) << error;
  EXPECT_TRUE(error.empty());
  ASSERT_NE(engine->Init(), 0);
  // Unwrapped by the engine's own decoder: base64 of "AAhttp://127.0.0.1/a b.zipZZ".
  EXPECT_EQ(ParseThunderLink(*engine, u"thunder://QUFodHRwOi8vMTI3LjAuMC4xL2EgYi56aXBaWg==", 260),
            u"http://127.0.0.1/a b.zip");
  EXPECT_EQ(ParseThunderLink(*engine, u"thunder://", 260), std::nullopt);
  EXPECT_NE(engine->UnInit(), 0);
}

TEST(LoadEngineNow, AMissingFunctionIsNamedBeforeAnyCall) {
  std::string error;
  EXPECT_EQ(LoadEngineNow(kFakes + "/partial", error), nullptr);
  EXPECT_NE(error.find("libxldl.so"), std::string::npos) << error;
  EXPECT_NE(error.find("XL_StopTask"), std::string::npos) << error;
}

}  // namespace
}  // namespace kavrin::test
