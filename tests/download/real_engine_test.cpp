// The window's download logic over the real libxldl.so, loaded as the
// program loads it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "download/download_test_support.h"
#include "download/start_command.h"
#include "engine_client/engine_loader.h"

namespace kavrin::test {
namespace {

// The program's own engine beside the program: the calls reach it and the
// thunder decoding round-trips through the program's side.
TEST(EngineLoader, DrivesTheRealEngine) {
  int failures = 0;
  auto engine = MakeEngineLoader(KAVRIN_REAL_XLDL_DIR,
                                 [&failures](const std::string& library, const std::string& fn) {
                                   ++failures;
                                   throw std::runtime_error(library + " " + fn);
                                 });
  ASSERT_NE(engine->Init(), 0);
  FakeWindow window;
  ProgramRecords records;
  const Settings settings = TestSettings();
  DownloadContext ctx{window, *engine, records, settings, {}};
  std::string decoded;
  // base64 of "AAhttp://127.0.0.1/a b.zipZZ"
  EXPECT_TRUE(
      DecodeThunderLink(ctx, "thunder://QUFodHRwOi8vMTI3LjAuMC4xL2EgYi56aXBaWg==", decoded));
  EXPECT_EQ(decoded, "http://127.0.0.1/ab.zip");
  EXPECT_FALSE(DecodeThunderLink(ctx, "thunder://", decoded));
  EXPECT_EQ(engine->StopTask(0), 0);  // no such task
  EXPECT_NE(engine->UnInit(), 0);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kavrin::test
