// Forty downloads at once through one engine, from servers that drop, stall,
// throttle, change their file and hide its size. Every task ends; every
// finished file holds the bytes its server last served and leaves no side
// files; every task that must fail fails with its code; and the process's
// peak memory grows by far less than the bytes that went through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// How much the process's memory grew at its peak since Start: the kernel's
// high-water mark of resident memory. Under AddressSanitizer freed blocks
// stay resident in its quarantine, so there it is the peak of the
// allocator's live bytes, sampled while the tasks run.
class MemoryPeak {
 public:
  void Start();
  void Sample();
  std::int64_t start() const { return start_; }
  std::int64_t Growth();

 private:
  std::int64_t start_ = 0;
  std::int64_t peak_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

void MemoryPeak::Start() {
  start_ = peak_ = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
}
void MemoryPeak::Sample() {
  peak_ = std::max(peak_, static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()));
}
std::int64_t MemoryPeak::Growth() {
  Sample();
  return peak_ - start_;
}
#else
// A "Key:   123 kB" line of /proc/self/status in bytes; -1 when absent.
std::int64_t ProcStatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      std::istringstream fields(line.substr(key.size() + 1));
      std::int64_t kib = -1;
      fields >> kib;
      return kib < 0 ? -1 : kib * KiB;
    }
  }
  return -1;
}

void MemoryPeak::Start() {
  // The high-water mark starts over from the present size where the kernel
  // allows it; otherwise the earlier peak is the base.
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5" << std::flush;
  start_ = reset ? ProcStatusBytes("VmRSS") : ProcStatusBytes("VmHWM");
}
void MemoryPeak::Sample() {}
std::int64_t MemoryPeak::Growth() {
  peak_ = ProcStatusBytes("VmHWM");
  return peak_ - start_;
}
#endif

// Room for buffers, connections and threads; an engine that held the files
// it downloads in memory would pass it.
constexpr std::int64_t kPeakGrowthBound = 64 * MiB;

enum class Server { Steady, Changing };

struct SoakRow {
  const char* label;
  Behaviour behaviour;
  std::vector<std::int64_t> sizes;  // one task each
  std::int32_t error = XL_ERROR_NONE;
  Server server = Server::Steady;
};

Behaviour Paced() {
  Behaviour b;
  b.chunkDelayMs = 1;
  return b;
}
Behaviour Cut(std::int64_t after, int times, bool reset) {
  Behaviour b = Paced();
  b.cutAfter = after;
  b.cutTimes = times;
  b.reset = reset;
  return b;
}
Behaviour Stall(std::int64_t after, int times) {
  Behaviour b = Paced();
  b.stallAfter = after;
  b.stallMs = 8000;  // far past the engine's stall limit in tests
  b.stallTimes = times;
  return b;
}
Behaviour Busy(int times) {
  Behaviour b = Paced();
  b.status = 503;
  b.statusTimes = times;
  b.retryAfter = "1";
  return b;
}
Behaviour Hidden(const char* framing, bool ranges, bool validators) {
  Behaviour b = Paced();
  b.unknownLength = framing;
  b.ignoreRange = !ranges;
  b.validators = validators;
  return b;
}
Behaviour NoRanges() {
  Behaviour b = Paced();
  b.ignoreRange = true;
  return b;
}
Behaviour Missing() {
  Behaviour b;
  b.status = 404;
  b.statusTimes = -1;
  return b;
}
Behaviour NeverHoldsStill() {  // mirrors, and every answer is cut short
  Behaviour b;
  b.otherEtag = "\"m2\"";
  b.cutAfter = 512 * KiB;
  b.cutTimes = 1000;
  return b;
}

// Forty tasks, about 170 MiB in all.
std::vector<SoakRow> SoakTable() {
  return {
      {"plain", {}, {0, 1, 100, 4 * KiB + 3, 64 * KiB, MiB, MiB + 1, 2 * MiB}},
      {"paced", Paced(), {3 * MiB, 5 * MiB + 7, 8 * MiB, 10 * MiB, 12 * MiB}},
      {"early_close", Cut(300 * KiB, 3, false), {700 * KiB, 6 * MiB, 9 * MiB}},
      {"reset", Cut(1536 * KiB, 3, true), {2 * MiB + 5, 8 * MiB, 11 * MiB}},
      {"stall", Stall(200 * KiB, 2), {600 * KiB, 5 * MiB, 10 * MiB}},
      {"busy", Busy(3), {2 * MiB, 7 * MiB, 12 * MiB}},
      {"chunked_ranges", Hidden("chunked", true, true), {1, 300 * KiB, 6 * MiB}},
      {"close_ranges", Hidden("close", true, true), {2 * MiB + 1, 9 * MiB}},
      {"chunked_no_ranges", Hidden("chunked", false, true), {5 * MiB}},
      {"close_no_validators", Hidden("close", true, false), {4 * MiB}},
      {"no_ranges", NoRanges(), {3 * MiB, 10 * MiB}},
      {"changes", Slow(20), {4 * MiB, 6 * MiB, 5 * MiB}, XL_ERROR_NONE, Server::Changing},
      {"missing", Missing(), {1, MiB}, XL_ERROR_NOT_FOUND},
      {"never_holds_still", NeverHoldsStill(), {3 * MiB}, XL_ERROR_UNSTABLE_FILE},
  };
}

struct SoakTask {
  std::string label;
  std::string name;
  std::int32_t error = XL_ERROR_NONE;
  Server server = Server::Steady;
  std::int64_t size = 0;  // of the body the server holds last
  std::string sha256;     // of that body
  std::string next;       // the version a changing file changes to
  std::uint32_t id = 0;
};

TEST_F(EngineTest, FortyTasksAtOnceEndRightInBoundedMemory) {
  ScriptedServer changing;  // its connections are cut when its files change
  TempDir failing;          // where the tasks that must fail save

  std::vector<SoakTask> tasks;
  std::int64_t total = 0;
  unsigned seed = 1000;
  for (const SoakRow& row : SoakTable()) {
    for (std::int64_t size : row.sizes) {
      SoakTask t;
      t.label = row.label;
      t.name = "t" + std::to_string(tasks.size()) + ".bin";
      t.error = row.error;
      t.server = row.server;
      std::string body = RandomBytes(static_cast<std::size_t>(size), ++seed);
      t.size = size;
      t.sha256 = Sha256(body);
      if (t.error == XL_ERROR_NONE)
        total += size;
      if (t.server == Server::Changing)  // made now, so that it is no part of the measure
        t.next = RandomBytes(static_cast<std::size_t>(size + 4321), ++seed);
      ScriptedServer& server = t.server == Server::Changing ? changing : server_;
      server.Put("/" + t.name, std::move(body), row.behaviour);
      tasks.push_back(std::move(t));
    }
  }
  ASSERT_EQ(tasks.size(), 40u);

  ASSERT_GT(total, 2 * kPeakGrowthBound);
  MemoryPeak memory;
  memory.Start();
  ASSERT_GT(memory.start(), 0);

  for (SoakTask& t : tasks) {
    TaskOptions o;
    o.url = (t.server == Server::Changing ? changing : server_).Url("/" + t.name);
    o.folder = t.error == XL_ERROR_NONE ? dir_.path() : failing.path();
    o.fileName = t.name;
    t.id = Start(o);
  }

  // Mid-download, each changing file is replaced under a new ETag and the
  // answers in flight are cut: the retries meet the new version.
  for (SoakTask& t : tasks) {
    if (t.server != Server::Changing)
      continue;
    ASSERT_TRUE(WaitUntil(
        t.id, [](const Info& i) { return i.downloaded > 256 * KiB; }, std::chrono::seconds(60)))
        << t.name;
    ASSERT_EQ(Query(t.id).status, XL_STATUS_RUNNING) << t.name;
    total += static_cast<std::int64_t>(t.next.size()) - t.size;
    t.size = static_cast<std::int64_t>(t.next.size());
    t.sha256 = Sha256(t.next);
    changing.Put("/" + t.name, std::move(t.next), {}, "\"v2\"");
  }
  changing.DropConnections();

  // Every task ends; the generous limit is for a loaded machine.
  std::vector<Info> ends(tasks.size());
  std::vector<bool> ended(tasks.size(), false);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  while (std::find(ended.begin(), ended.end(), false) != ended.end() &&
         std::chrono::steady_clock::now() < limit) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!ended[i]) {
        ends[i] = Query(tasks[i].id);
        ended[i] = ends[i].status == XL_STATUS_COMPLETE || ends[i].status == XL_STATUS_FAILED;
      }
    }
    memory.Sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::int64_t growth = memory.Growth();

  std::vector<std::string> finished;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const SoakTask& t = tasks[i];
    const Info& end = ends[i];
    SCOPED_TRACE(t.label + " " + t.name + " (" + std::to_string(t.size) + " bytes)");
    if (t.error == XL_ERROR_NONE) {
      ASSERT_EQ(end.status, XL_STATUS_COMPLETE) << "error " << end.error;
      EXPECT_EQ(end.fileName, t.name);
      EXPECT_EQ(end.total, t.size);
      EXPECT_EQ(Sha256OfFile(dir_ / t.name), t.sha256);
      finished.push_back(t.name);
    } else {
      ASSERT_EQ(end.status, XL_STATUS_FAILED);
      EXPECT_EQ(end.error, t.error);
      EXPECT_FALSE(fs::exists(failing / t.name));
    }
  }
  // Only the finished files: no partial file or record of theirs is left.
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(Names(), finished);

  std::printf("soak: %lld MiB downloaded; memory grew by %lld MiB at its peak (bound %lld MiB)\n",
              static_cast<long long>(total / MiB), static_cast<long long>(growth / MiB),
              static_cast<long long>(kPeakGrowthBound / MiB));
  EXPECT_LT(growth, kPeakGrowthBound);
}

}  // namespace
}  // namespace kavrin::test
