// The loader against the real engine library of this build.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine_client/engine_loader.h"
#include "engine_client/thunder_link.h"

namespace kavrin::test {
namespace {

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

}  // namespace
}  // namespace kavrin::test
