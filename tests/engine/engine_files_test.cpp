// What the engine does with the save folder as it finds it: links and other
// entries planted under our names, records that are corrupt, private or
// missing, names at the file system's limit, two tasks for one file, and
// a disk that fills up.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "engine_fixture.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MiB = 1 << 20;

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Starts a failed task again and waits for its new end (a start is carried
// out on the engine's thread, so the old failure shows for a moment).
Info StartAgain(std::uint32_t id) {
  if (XL_StartTask(id) != 1)
    return Query(id);
  WaitUntil(id, [](const Info& i) { return i.status != XL_STATUS_FAILED; });
  return WaitForEnd(id);
}

enum class Plant { LinkNowhere, LinkToVictim, Fifo };

struct PlantCase {
  const char* label;
  std::string name;  // planted in the save folder
  Plant what;
  bool overwrite = false;
};

void PrintTo(const PlantCase& c, std::ostream* os) {
  *os << c.label;
}

class PlantedEntryTest : public EngineTest, public ::testing::WithParamInterface<PlantCase> {};

// Whatever sits under one of our names is someone else's: never followed,
// replaced or removed; the download takes a free name instead.
TEST_P(PlantedEntryTest, IsNeverFollowedNorRemoved) {
  const PlantCase& c = GetParam();
  const fs::path save = dir_ / "save";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(save);
  fs::create_directories(outside);
  std::ofstream(outside / "victim") << "keep me";
  switch (c.what) {
    case Plant::LinkNowhere:
      fs::create_symlink(outside / "landed", save / c.name);
      break;
    case Plant::LinkToVictim:
      fs::create_symlink(outside / "victim", save / c.name);
      break;
    case Plant::Fifo:
      ASSERT_EQ(::mkfifo((save / c.name).c_str(), 0600), 0);
      break;
  }
  const std::string body = RandomBytes(static_cast<std::size_t>(3 * MiB), 40);
  server_.Put("/f.bin", body, Slow(5));
  TaskOptions o = OptionsInto(save, "/f.bin");
  o.overwrite = c.overwrite;
  auto id = Start(o);
  // A pause and a resume: records are written on the way.
  ASSERT_TRUE(PauseAfter(id, MiB));
  ASSERT_EQ(XL_StartTask(id), 1);
  Info info = WaitForEnd(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file (1).bin");
  EXPECT_EQ(Sha256OfFile(save / "file (1).bin"), Sha256(body));
  EXPECT_EQ(ReadFile(outside / "victim"), "keep me");
  EXPECT_EQ(NamesIn(outside), std::vector<std::string>{"victim"});
  std::vector<std::string> expected{c.name, "file (1).bin"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(save), expected);
  const fs::file_status planted = fs::symlink_status(save / c.name);
  EXPECT_EQ(planted.type(), c.what == Plant::Fifo ? fs::file_type::fifo : fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedEntryTest,
    ::testing::Values(
        PlantCase{"dangling_part", "file.bin.kavrin.part", Plant::LinkNowhere},
        PlantCase{"part_to_victim", "file.bin.kavrin.part", Plant::LinkToVictim},
        PlantCase{"fifo_part", "file.bin.kavrin.part", Plant::Fifo},
        PlantCase{"record_to_victim", "file.bin.kavrin.ctl", Plant::LinkToVictim},
        PlantCase{"dangling_record", "file.bin.kavrin.ctl", Plant::LinkNowhere},
        PlantCase{"record_temp_to_victim", "file.bin.kavrin.ctl.tmp", Plant::LinkToVictim},
        PlantCase{"target_link_with_overwrite", "file.bin", Plant::LinkToVictim, true},
        PlantCase{"dangling_target", "file.bin", Plant::LinkNowhere}));

// A download folder elsewhere, reached through a link, keeps working.
TEST_F(EngineTest, SaveFolderThatIsALinkWorks) {
  const std::string body = RandomBytes(static_cast<std::size_t>(MiB), 41);
  server_.Put("/f.bin", body);
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "alias");
  Info info = WaitForEnd(Start(OptionsInto(dir_ / "alias", "/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "real" / "file.bin"), Sha256(body));
}

TEST_F(EngineTest, RecordIsPrivateAndHoldsNoCredentials) {
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 42);
  server_.Put("/f.bin", body, Slow(20));
  TaskOptions o = Options("/f.bin");
  o.url = "http://someone:s3cr3t@127.0.0.1:" + std::to_string(server_.port()) + "/f.bin";
  auto id = Start(o);
  ASSERT_TRUE(WaitUntil(id, [](const Info& i) { return i.downloaded > MiB; }));
  ASSERT_EQ(XL_UnInit(), 1);
  const fs::path record = dir_ / "file.bin.kavrin.ctl";
  ASSERT_TRUE(fs::exists(record));
  struct stat st {};
  ASSERT_EQ(::stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = ReadFile(record);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
  EXPECT_EQ(text.find("someone"), std::string::npos) << text;

  // The same link, credentials and all, still finds and continues it.
  server_.Put("/f.bin", body);
  ASSERT_EQ(XL_Init(), 1);
  Info info = WaitForEnd(Start(o));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_GT(info.resumed, 0);
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
}

struct LeftOverCase {
  const char* label;
  bool validators;
  const char* record;  // written over the record before the next run; nullptr: kept
};

void PrintTo(const LeftOverCase& c, std::ostream* os) {
  *os << c.label;
}

class LeftOverTest : public EngineTest, public ::testing::WithParamInterface<LeftOverCase> {};

// A partial file the next run cannot continue is restarted in place: never
// a reason for "file (1).bin", never left behind.
TEST_P(LeftOverTest, IsRestartedInPlace) {
  const LeftOverCase& c = GetParam();
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 43);
  Behaviour slow = Slow(20);
  slow.validators = c.validators;
  server_.Put("/f.bin", body, slow);
  auto id = Start(Options("/f.bin"));
  ASSERT_TRUE(PauseAfter(id, MiB));
  ASSERT_EQ(XL_UnInit(), 1);
  EXPECT_TRUE(fs::exists(dir_ / "file.bin.kavrin.part"));
  EXPECT_TRUE(fs::exists(dir_ / "file.bin.kavrin.ctl"));
  if (c.record)
    std::ofstream(dir_ / "file.bin.kavrin.ctl", std::ios::trunc) << c.record;

  Behaviour fast;
  fast.validators = c.validators;
  server_.Put("/f.bin", body, fast);
  ASSERT_EQ(XL_Init(), 1);
  Info info = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_EQ(info.resumed, 0);
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftOverTest,
    ::testing::Values(LeftOverCase{"no_validators", false, nullptr},
                      LeftOverCase{"garbage_record", true, "\x01\x02 not a record"},
                      LeftOverCase{"empty_record", true, ""},
                      LeftOverCase{"torn_record", true, "kavrin-control 1\nlink http://"},
                      LeftOverCase{"other_version", true,
                                   "kavrin-control 999\nlink x\nfinal x\nsize 1\netag x\n"
                                   "modified x\nranges 0-1\nend\n"}));

// 255 bytes, the most one name may have: its partial file, record and the
// record's temp file still fit, through a pause and a new engine.
TEST_F(EngineTest, TheLongestNameWorksThroughPauseAndResume) {
  const std::string name = std::string(251, 'n') + ".bin";
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 44);
  server_.Put("/f.bin", body, Slow(20));
  auto id = Start(Options("/f.bin", name));
  ASSERT_TRUE(PauseAfter(id, MiB));
  ASSERT_EQ(XL_UnInit(), 1);
  EXPECT_EQ(Names().size(), 2u);  // the partial file and its record

  server_.Put("/f.bin", body);
  ASSERT_EQ(XL_Init(), 1);
  Info info = WaitForEnd(Start(Options("/f.bin", name)));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, name);
  EXPECT_GT(info.resumed, 0);
  EXPECT_EQ(Sha256OfFile(dir_ / name), Sha256(body));
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

// One writer per partial file: a second task for the same link and target
// takes a free name while the first runs; a paused one whose file was taken
// over finds a file of its own when started again.
TEST_F(EngineTest, TwoTasksForOneTargetNeverShareTheirFile) {
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 45);
  server_.Put("/f.bin", body, Slow(10));
  auto first = Start(Options("/f.bin"));
  ASSERT_TRUE(WaitUntil(first, [](const Info& i) { return i.downloaded > 0; }));
  auto second = Start(Options("/f.bin"));
  Info a = WaitForEnd(first);
  Info b = WaitForEnd(second);
  ASSERT_EQ(a.status, XL_STATUS_COMPLETE) << "error " << a.error;
  ASSERT_EQ(b.status, XL_STATUS_COMPLETE) << "error " << b.error;
  EXPECT_EQ(a.fileName, "file.bin");
  EXPECT_EQ(b.fileName, "file (1).bin");
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(Sha256OfFile(dir_ / "file (1).bin"), Sha256(body));
  EXPECT_EQ(Names(), (std::vector<std::string>{"file (1).bin", "file.bin"}));
}

TEST_F(EngineTest, APausedTaskWhoseFileWasTakenOverGetsItsOwn) {
  const std::string body = RandomBytes(static_cast<std::size_t>(4 * MiB), 46);
  const auto first = StartPausedTask(body, Slow(10));
  ASSERT_NE(first, 0u);
  Info taken = WaitForEnd(Start(Options("/f.bin")));
  ASSERT_EQ(taken.status, XL_STATUS_COMPLETE) << "error " << taken.error;
  EXPECT_EQ(taken.fileName, "file.bin");
  EXPECT_GT(taken.resumed, 0);
  ASSERT_EQ(XL_StartTask(first), 1);
  Info again = WaitForEnd(first);
  ASSERT_EQ(again.status, XL_STATUS_COMPLETE) << "error " << again.error;
  EXPECT_EQ(again.fileName, "file (1).bin");
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  EXPECT_EQ(Sha256OfFile(dir_ / "file (1).bin"), Sha256(body));
  EXPECT_EQ(Names(), (std::vector<std::string>{"file (1).bin", "file.bin"}));
}

// A small tmpfs of our own, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at, const char* size) : at_(at) {
    fs::create_directories(at_);
    const std::string options = std::string("size=") + size;
    if (::mount("kavrin-test", at_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = errno;
  }
  ~SmallDisk() {
    if (mounted_)
      ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string WhyNotMounted() const {
    return std::string("cannot mount a tmpfs here (") + std::strerror(error_) +
           "); needs root or CAP_SYS_ADMIN";
  }
  // Takes this much room with a filler file; returns a fresh save folder.
  fs::path FillAndMakeSaveFolder(std::int64_t fillerBytes) const {
    std::ofstream(at_ / "filler", std::ios::binary)
        << std::string(static_cast<std::size_t>(fillerBytes), 'x');
    fs::create_directories(at_ / "save");
    return at_ / "save";
  }
  void MakeRoom() const { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  bool mounted_ = false;
  int error_ = 0;
};

// A full disk ends the task at once with the disk-full code; once there is
// room again, starting it completes the file with the right bytes.
TEST_F(EngineTest, FullDiskFailsAtOnceAndTheTaskCompletesOnceThereIsRoom) {
  SmallDisk disk(dir_ / "disk", "4m");
  if (!disk.mounted())
    GTEST_SKIP() << disk.WhyNotMounted();
  const fs::path save = disk.FillAndMakeSaveFolder(3 * MiB);
  const std::string body = RandomBytes(static_cast<std::size_t>(2 * MiB), 47);
  server_.Put("/f.bin", body, Slow(5));
  auto id = Start(OptionsInto(save, "/f.bin"));
  Info failed = WaitForEnd(id);
  ASSERT_EQ(failed.status, XL_STATUS_FAILED);
  EXPECT_EQ(failed.error, XL_ERROR_DISK_FULL);
  EXPECT_LT(failed.downloaded, 2 * MiB);  // nothing was downloaded into nowhere
  EXPECT_FALSE(fs::exists(save / "file.bin"));

  disk.MakeRoom();
  server_.Put("/f.bin", body);
  Info info = StartAgain(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_EQ(Sha256OfFile(save / "file.bin"), Sha256(body));
  EXPECT_EQ(NamesIn(save), std::vector<std::string>{"file.bin"});
}

// The "ranges" of a record as [begin, end) pairs; nothing when absent.
std::vector<std::pair<std::int64_t, std::int64_t>> RecordRanges(const std::string& record) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ranges ", 0) != 0)
      continue;
    std::istringstream items(line.substr(7));
    std::string item;
    while (std::getline(items, item, ',')) {
      const std::size_t dash = item.find('-');
      out.emplace_back(std::stoll(item.substr(0, dash)), std::stoll(item.substr(dash + 1)));
    }
  }
  return out;
}

// The disk fills while a download of unknown length runs: the task ends with
// the disk-full code, nothing appears under the final name, and whatever is
// left behind agrees with itself. Once there is room, starting again
// completes the file with the right bytes.
TEST_F(EngineTest, DiskFillingUpUnderASizelessDownloadFailsAndResumesOnceThereIsRoom) {
  SmallDisk disk(dir_ / "disk", "4m");
  if (!disk.mounted())
    GTEST_SKIP() << disk.WhyNotMounted();
  const fs::path save = disk.FillAndMakeSaveFolder(2 * MiB);
  const std::string body = RandomBytes(static_cast<std::size_t>(3 * MiB + 333), 49);
  Behaviour sizeless = Slow(5);
  sizeless.unknownLength = "chunked";  // with ranges and a strong ETag
  server_.Put("/f.bin", body, sizeless);
  auto id = Start(OptionsInto(save, "/f.bin"));
  Info failed = WaitForEnd(id);
  ASSERT_EQ(failed.status, XL_STATUS_FAILED);
  EXPECT_EQ(failed.error, XL_ERROR_DISK_FULL);
  EXPECT_EQ(failed.total, 0);  // the size was never known
  EXPECT_GT(failed.downloaded, 0);
  EXPECT_FALSE(fs::exists(save / "file.bin"));
  for (const std::string& name : NamesIn(save))
    EXPECT_TRUE(name == "file.bin.kavrin.part" || name == "file.bin.kavrin.ctl") << name;

  // Whatever the record names is on disk, byte for byte; a partial file
  // never outlives its record.
  const fs::path part = save / "file.bin.kavrin.part";
  const fs::path record = save / "file.bin.kavrin.ctl";
  std::int64_t named = 0;
  // The record is looked at first: the engine may be removing both right
  // now, the partial file first.
  const bool recorded = fs::exists(record);
  if (fs::exists(part)) {
    ASSERT_TRUE(recorded);
    const std::string held = ReadFile(part);
    for (const auto& [begin, end] : RecordRanges(ReadFile(record))) {
      ASSERT_LE(end, static_cast<std::int64_t>(held.size())) << ReadFile(record);
      const auto at = static_cast<std::size_t>(begin);
      const auto count = static_cast<std::size_t>(end - begin);
      EXPECT_TRUE(held.compare(at, count, body, at, count) == 0) << begin << "-" << end;
      named += end - begin;
    }
  }

  disk.MakeRoom();
  Behaviour fast;
  fast.unknownLength = "chunked";
  server_.Put("/f.bin", body, fast);
  Info info = StartAgain(id);
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(info.fileName, "file.bin");
  EXPECT_EQ(info.total, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(Sha256OfFile(save / "file.bin"), Sha256(body));
  EXPECT_EQ(NamesIn(save), std::vector<std::string>{"file.bin"});
  // It went on from what the record named, or from the start when it named nothing.
  EXPECT_EQ(info.resumed, named);
}

// The file size limit is hit by what a pause writes: the paused task fails
// at once with the write error (instead of downloading the rest into
// nowhere when resumed); with the limit lifted it continues what was synced.
TEST(EngineWriteFailure, AWriteErrorWhilePausedEndsTheTask) {
  UseTestTimings();
  TempDir dir;
  ScriptedServer server;
  const std::string body = RandomBytes(static_cast<std::size_t>(6 * MiB), 48);
  server.Put("/f.bin", body, Slow(20));
  const int code = InChild([&]() -> int {
    ::signal(SIGXFSZ, SIG_IGN);
    if (XL_Init() != 1)
      return 10;
    auto id = StartTask(server.Url("/f.bin"), dir.path(), "f.bin");
    if (!WaitUntil(id, [](const Info& i) { return i.written > 2 * MiB; }))
      return 11;
    // No more bytes to any file: what the pause flushes and the record it
    // saves both fail.
    rlimit limit{0, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    XL_StopTask(id);
    Info failed = WaitForEnd(id, std::chrono::seconds(20));
    if (failed.status != XL_STATUS_FAILED)
      return 12;
    if (failed.error != XL_ERROR_WRITE)
      return 13;
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Info info = StartAgain(id);
    if (info.status != XL_STATUS_COMPLETE) {
      std::fprintf(stderr, "status %d error %d\n", info.status, info.error);
      return 14;
    }
    if (info.resumed <= 0)
      return 15;
    if (Sha256OfFile(dir / "f.bin") != Sha256(body))
      return 16;
    XL_UnInit();
    return 0;
  });
  EXPECT_EQ(code, 0) << "10 init, 11 no progress, 12 not failed, 13 wrong code, 14 not "
                        "completed, 15 not resumed, 16 wrong bytes";
}

}  // namespace
}  // namespace kavrin::test
