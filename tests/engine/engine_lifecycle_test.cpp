// Pause, resume (also in a new engine instance), file names, folders, write
// failures and the guards of the seven calls, through the real libxldl.so.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

// Signed here, because it is compared with the counters in Info; sizes for RandomBytes are cast.
// Being constexpr also lets it fill the unsigned rlimit fields in braces, where a non-constant
// signed value would be a narrowing error.
constexpr std::int64_t MiB = 1 << 20;

TEST_F(EngineTest, ManyPausesAndResumesGiveTheSameBytes) {
  const std::string body = RandomBytes(static_cast<std::size_t>(6 * MiB), 20);
  server_.Put("/f.bin", body, Slow(20));
  auto id = Start(Options("/f.bin"));
  // Each round needs more than 256 KiB of new data, so five rounds use up at least 1.25 MiB of the
  // 6 MiB.
  for (int round = 0; round < 5; ++round) {
    const std::int64_t before = Query(id).downloaded;
    ASSERT_TRUE(WaitUntil(id,
                          [&](const Info& i) {
                            // Completion also ends the wait, since the last bytes may arrive
                            // before this round's share is reached.
                            return i.status == XL_STATUS_COMPLETE ||
                                   i.downloaded > before + 256 * 1024;
                          }))
        << "round " << round;
    if (Query(id).status == XL_STATUS_COMPLETE)
      break;
    ASSERT_EQ(XL_StopTask(id), 1);
    auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        id,
        [](const Info& i) {
          // The task may finish before the stop takes effect, so completion is accepted. A pause
          // counts only once its connections are gone too.
          return i.status == XL_STATUS_COMPLETE ||
                 (i.status == XL_STATUS_PAUSED && i.connections == 0);
        },
        std::chrono::seconds(1)))
        << "round " << round;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
    if (Query(id).status == XL_STATUS_COMPLETE)
      break;
    // Paused means paused: nothing more arrives.
    const std::int64_t paused = Query(id).downloaded;
    // At 16 KiB per 20 ms, a connection left open would bring about seven more chunks in this time
    // and show up in the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Query(id).downloaded, paused);
    EXPECT_EQ(Query(id).speed, 0);
    ASSERT_EQ(XL_StartTask(id), 1);
  }
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  bool resumedWithIfRange = false;
  // Put was given no tag in this test, so the "v1" looked for here is the tag the server uses by
  // default.
  for (const auto& r : server_.Requests())
    resumedWithIfRange |= r.ifRange == "\"v1\"";
  EXPECT_TRUE(resumedWithIfRange);
}

// Four threads pausing and resuming four running tasks as fast as they can:
// the engine serves what still changes something, ends promptly when asked
// (the bound is far above its usual tenth of a second), and the partial files
// it leaves continue to the right bytes.
TEST_F(EngineTest, AStormOfStartsAndStopsEndsPromptlyAndLeavesSoundFiles) {
  const std::string body = RandomBytes(static_cast<std::size_t>(8 * MiB), 22);
  server_.PutUnder("/s/", body, Slow(10));
  const std::string names[] = {"f0.bin", "f1.bin", "f2.bin", "f3.bin"};
  const std::string paths[] = {"/s/f0.bin", "/s/f1.bin", "/s/f2.bin", "/s/f3.bin"};
  // Both engines build their tasks through this lambda. The same link, folder and name are what
  // let the second engine find the partial files of the first.
  auto options = [&](int i) { return Options(paths[i], names[i]); };
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 4; ++i)
    ids.push_back(Start(options(i)));
  // Each task must have data before the storm begins, so that there is something to continue
  // afterwards.
  for (auto id : ids)
    ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > 0; }));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. The captured
    // references stay valid because the threads are joined before the test goes on.
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < 100000; ++i) {
        // The threads start on different tasks and go round: thread 0 takes 0, 1, 2, 3 and thread
        // 1 takes 1, 2, 3, 0. Together they make 400,000 stop and start pairs.
        const std::uint32_t id = ids[(t + i) % ids.size()];
        XL_StopTask(id);
        XL_StartTask(id);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  // The threads are joined by now, so the time measured is that of the engine working off what was
  // asked of it, with no new calls coming in.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(XL_UnInit(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));

  ASSERT_EQ(XL_Init(), 1);
  server_.PutUnder("/s/", body);
  for (int i = 0; i < 4; ++i) {
    Info info = WaitForEnd(Start(options(i)));
    ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "task " << i << " error " << info.error;
    EXPECT_EQ(Sha256OfFile(dir_ / names[i]), Sha256(body));
  }
}

TEST_F(EngineTest, ANewEngineContinuesThePartialFile) {
  const std::string body = RandomBytes(static_cast<std::size_t>(6 * MiB), 21);
  server_.Put("/f.bin", body, Slow(20));
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > 2 * MiB; }));
  ASSERT_EQ(Query(id).status, XL_STATUS_RUNNING);
  // The task is not paused first: shutting down a running engine must itself leave a partial file
  // and a record that can be continued.
  ASSERT_EQ(XL_UnInit(), 1);
  EXPECT_EQ(Query(id).ok, false);  // the engine is gone
  EXPECT_TRUE(std::filesystem::exists(dir_ / "file.bin.kavrin.part"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "file.bin.kavrin.ctl"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));

  server_.Put("/f.bin", body);  // full speed now
  // With the engine down no request can slip in between. As /f.bin is the only path asked for,
  // this count is also the index of the new engine's first request in Requests().
  const int requestsBefore = server_.RequestCount("/f.bin");
  ASSERT_EQ(XL_Init(), 1);
  EXPECT_EQ(Query(id).ok, false);  // old handles stay unknown
  auto again = Start(Options("/f.bin"));
  Info info = WaitForEnd(again);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  // More than 2 MiB had arrived, but only more than 1 MiB has to be taken over, so the test does
  // not demand that every last byte was kept.
  EXPECT_GT(info.resumed, 1 * MiB);
  auto seen = server_.Requests();
  ASSERT_GT(seen.size(), static_cast<size_t>(requestsBefore));
  const auto& first = seen[static_cast<size_t>(requestsBefore)];
  // The tag has to come from what the first engine left on disk, because the new one has not yet
  // had an answer from the server.
  EXPECT_EQ(first.ifRange, "\"v1\"");
  EXPECT_NE(first.range, "bytes=0-");
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
}

// The first task stays paused in the same engine while the second one is started. The second has
// to take over the partial file under the same name and not move on to a free one.
TEST_F(EngineTest, ALaterTaskForTheSameLinkAndTargetContinuesAPausedOne) {
  const std::string body = RandomBytes(static_cast<std::size_t>(6 * MiB), 31);
  ASSERT_NE(StartPausedTask(body, Slow(20)), 0u);
  auto second = Start(Options("/f.bin"));
  Info info = WaitForEnd(second);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_GT(info.resumed, 0);
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
}

// Both versions are 4 MiB long, so the size cannot give the change away; the tag has to.
TEST_F(EngineTest, PartialFileOfAChangedRemoteFileIsThrownAway) {
  const std::string v1 = RandomBytes(static_cast<std::size_t>(4 * MiB), 22);
  const std::string v2 = RandomBytes(static_cast<std::size_t>(4 * MiB), 23);
  server_.Put("/f.bin", v1, Slow(20), "\"v1\"");
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > MiB; }));
  ASSERT_EQ(Query(id).status, XL_STATUS_RUNNING);
  ASSERT_EQ(XL_UnInit(), 1);
  // The file changes while no engine is running, so only the new engine's first contact with the
  // server can reveal it.
  server_.Put("/f.bin", v2, {}, "\"v2\"");
  ASSERT_EQ(XL_Init(), 1);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(v2));
  EXPECT_EQ(info.resumed, 0);
}

// The remote file stays the same here, so without the flag the partial file could be continued;
// zero resumed bytes are therefore the flag's doing.
TEST_F(EngineTest, StartOverFlagIgnoresThePartialFile) {
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 24);
  server_.Put("/f.bin", body, Slow(20));
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > MiB; }));
  ASSERT_EQ(Query(id).status, XL_STATUS_RUNNING);
  ASSERT_EQ(XL_UnInit(), 1);
  server_.Put("/f.bin", body);
  ASSERT_EQ(XL_Init(), 1);
  TaskOptions o = Options("/f.bin");
  o.startOver = true;
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.resumed, 0);
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
}

TEST_F(EngineTest, ExistingFileIsKeptAndTheNewOneGetsAFreeName) {
  const std::string body = RandomBytes(static_cast<std::size_t>(2 * MiB), 25);
  server_.Put("/f.bin", body);
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the task starts.
  std::ofstream(dir_ / "a.bin") << "mine";
  std::ofstream(dir_ / "a (1).bin") << "mine too";
  Info info = WaitForEnd(Start(Options("/f.bin", "a.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  // Both a.bin and a (1).bin are taken, so the first free number is 2, and it goes before the
  // extension.
  EXPECT_EQ(info.fileName, "a (2).bin");
  EXPECT_EQ(Sha256OfFile(dir_ / "a (2).bin"), Sha256(body));
  EXPECT_EQ(ReadFile(dir_ / "a.bin"), "mine");
  EXPECT_EQ(ReadFile(dir_ / "a (1).bin"), "mine too");
}

TEST_F(EngineTest, OverwriteFlagReplacesTheExistingFile) {
  const std::string body = RandomBytes(static_cast<std::size_t>(2 * MiB), 26);
  server_.Put("/f.bin", body);
  std::ofstream(dir_ / "a.bin") << "old";
  TaskOptions o = Options("/f.bin", "a.bin");
  o.overwrite = true;
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "a.bin");
  EXPECT_EQ(Sha256OfFile(dir_ / "a.bin"), Sha256(body));
  // The replaced file must be the only entry left, with no numbered copy, partial file or record
  // beside it.
  EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
}

TEST_F(EngineTest, MissingFolderIsCreatedWithItsParents) {
  const std::string body = RandomBytes(static_cast<std::size_t>(MiB), 27);
  server_.Put("/f.bin", body);
  TaskOptions o = Options("/f.bin", "\xe4\xb8\xad\xe6\x96\x87.bin");  // 中文.bin
  // None of these three nested folders exists yet, and the middle one has a name outside ASCII.
  o.folder = dir_ / "x" / "\xe4\xb8\x8b\xe8\xbd\xbd" / "z";
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "\xe4\xb8\xad\xe6\x96\x87.bin");
  EXPECT_EQ(Sha256OfFile(o.folder / "\xe4\xb8\xad\xe6\x96\x87.bin"), Sha256(body));
}

TEST_F(EngineTest, UnwritableFolderFailsWithAPermissionError) {
  server_.Put("/f.bin", RandomBytes(static_cast<std::size_t>(MiB), 28));
  // A regular file where a folder should be: even root cannot create inside it.
  std::ofstream(dir_ / "plain") << "x";
  TaskOptions o = Options("/f.bin");
  // Creating a folder below a regular file fails whatever the user's rights are; the engine has to
  // report that as a permission error.
  o.folder = dir_ / "plain" / "sub";
  Info info = WaitForEnd(Start(o));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_PERMISSION);
}

TEST_F(EngineTest, FileNameCannotLeaveTheFolder) {
  const std::string body = RandomBytes(static_cast<std::size_t>(MiB), 29);
  server_.Put("/f.bin", body);
  std::filesystem::create_directory(dir_ / "in");
  TaskOptions o = Options("/f.bin", "../escaped.bin");
  // The target is one level below the temp folder, so a name that climbed out would land where the
  // next check looks for it.
  o.folder = dir_ / "in";
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.bin"));
  // The name is read back from the task, because the test does not fix how the engine changes it,
  // only that the file stays inside the folder.
  EXPECT_EQ(Sha256OfFile(dir_ / "in" / info.fileName), Sha256(body));
}

// The file size limit makes pwrite fail with EFBIG: the task must fail with
// a write error, never complete. Done in a child so the limit stays there.
TEST(EngineWriteFailure, FileSizeLimitEndsTheTaskWithAWriteError) {
  // This test does not use the fixture, so it has to set the short timings itself.
  UseTestTimings();
  TempDir dir;
  ScriptedServer server;
  // The server's threads stay in the parent, since fork copies only the calling thread; the child
  // downloads from the parent over the network.
  server.Put("/f.bin", RandomBytes(static_cast<std::size_t>(4 * MiB), 30));
  const int code = InChild([&]() -> int {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 4 MiB body must cross this 1 MiB limit. SIGXFSZ has to be ignored first, as its default
    // action would kill the child before the engine saw the failed write.
    rlimit limit{MiB, MiB};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (XL_Init() != 1)
      return 100;
    auto id = StartTask(server.Url("/f.bin"), dir.path(), "f.bin");
    Info info = WaitForEnd(id, std::chrono::seconds(30));
    bool complete = std::filesystem::exists(dir / "f.bin");
    XL_UnInit();
    // The error code travels back as the exit status. 100 means the engine did not start and 101 a
    // wrong outcome; InChild adds 200 for a signal.
    return info.status == XL_STATUS_FAILED && !complete ? info.error : 101;
  });
  ASSERT_NE(code, -1) << "child did not start or finish";
  EXPECT_EQ(code, XL_ERROR_WRITE);
}

TEST(EngineGuards, EveryCallDoesNothingBeforeInitAndAfterUnInit) {
  XL_UnInit();
  // The 0xAB filling shows whether a refused query wrote into the caller's buffer.
  std::vector<std::uint8_t> param(XL_PARAM_SIZE, 0), info(XL_INFO_SIZE, 0xAB);
  const std::u16string link = u"thunder://QUFodHRwOi8vYS9iWlo=";  // AAhttp://a/bZZ
  char16_t out[32] = {};
  // The same checks run before the first start and after the last stop, so both states have to
  // behave alike.
  auto nothingWorks = [&] {
    EXPECT_EQ(XL_UnInit(), 0);
    EXPECT_EQ(XL_CreateTask(param.data()), 0u);
    EXPECT_EQ(XL_StartTask(1), 0);
    EXPECT_EQ(XL_StopTask(1), 0);
    EXPECT_EQ(XL_QueryTaskInfoEx(1, info.data()), 0);
    EXPECT_EQ(XL_ParseThunderPrivateUrl(link.c_str(), out, 32), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(info[0], 0xAB);
  };
  nothingWorks();

  ASSERT_EQ(XL_Init(), 1);
  // A repeated Init reports success but is not counted: the single UnInit further down is enough,
  // as the next one is expected to return 0.
  EXPECT_EQ(XL_Init(), 1);  // already running
  EXPECT_EQ(XL_CreateTask(nullptr), 0u);
  // 0 is what CreateTask returns on failure, and the other value is far above any handle given out
  // here.
  for (std::uint32_t h : {0u, 0xFFFFFFF0u}) {
    EXPECT_EQ(XL_StartTask(h), 0);
    EXPECT_EQ(XL_StopTask(h), 0);
    EXPECT_EQ(XL_QueryTaskInfoEx(h, info.data()), 0);
  }
  EXPECT_EQ(info[0], 0xAB);
  auto id = XL_CreateTask(param.data());  // all empty: a task that will fail
  ASSERT_NE(id, 0u);
  EXPECT_EQ(XL_QueryTaskInfoEx(id, nullptr), 0);
  EXPECT_EQ(XL_ParseThunderPrivateUrl(nullptr, out, 32), 0);
  EXPECT_EQ(XL_ParseThunderPrivateUrl(link.c_str(), nullptr, 32), 0);
  EXPECT_EQ(XL_ParseThunderPrivateUrl(link.c_str(), out, 0), 0);
  // The link has 10 characters and the terminator makes 11, so a buffer of 10 has to be refused as
  // a whole and not filled with a shortened link.
  EXPECT_EQ(XL_ParseThunderPrivateUrl(link.c_str(), out, 10), 0);  // "http://a/b" needs 11
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(XL_ParseThunderPrivateUrl(link.c_str(), out, 11), 1);
  EXPECT_EQ(std::u16string(out), u"http://a/b");
  EXPECT_EQ(XL_QueryTaskInfoEx(id, info.data()), 1);
  ASSERT_EQ(XL_UnInit(), 1);

  // The successful calls above have changed both buffers, so they are reset before the untouched
  // checks run again.
  std::fill(info.begin(), info.end(), 0xAB);
  std::fill(std::begin(out), std::end(out), 0);
  nothingWorks();
  // This handle was valid a moment ago, unlike the made-up 1 in the lambda, and must be refused as
  // well.
  EXPECT_EQ(XL_QueryTaskInfoEx(id, info.data()), 0);
}

TEST(EngineGuards, CallsFromManyThreadsAtOnce) {
  UseTestTimings();
  ASSERT_EQ(XL_Init(), 1);
  std::vector<std::uint8_t> param(XL_PARAM_SIZE, 0);
  std::vector<std::thread> threads;
  // Several threads add to this at once; a plain int would be a data race.
  std::atomic<int> created{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Each thread has its own buffer to write to, while param is shared because it is only
      // passed as input.
      std::vector<std::uint8_t> info(XL_INFO_SIZE, 0);
      for (int i = 0; i < 50; ++i) {
        auto id = XL_CreateTask(param.data());
        if (id != 0)
          ++created;
        XL_StartTask(id);
        XL_QueryTaskInfoEx(id, info.data());
        XL_StopTask(id);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  // Four threads with 50 tasks each make 200, so no creation may have been refused under load.
  EXPECT_EQ(created.load(), 200);
  EXPECT_EQ(XL_UnInit(), 1);
}

}  // namespace
}  // namespace kavrin::test
