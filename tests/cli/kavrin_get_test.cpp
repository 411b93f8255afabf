// The real kavrin-get binary, loading the real libxldl.so beside it, against
// an in-process server on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "support/base64.h"
#include "support/child_process.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "xldl_blocks.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// At the slow rate below, one connection needs about 10.7 seconds for the 16 MiB, which leaves
// time to interrupt, kill or overlap runs.
constexpr std::size_t kBlobSize = 16 * 1024 * 1024;
// Slow enough per connection that a run can be stopped midway.
constexpr std::int64_t kSlowBytesPerSecond = 1536 * 1024;

// Lists the names directly inside folder, without descending. They are sorted because directory
// iteration has no fixed order and the tests compare whole lists.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Shares one blob and one server among the tests of a suite, while each test gets its own work
// folder. The derived parameterized fixtures are suites of their own, so the static setup and
// teardown run again for them. Tests that look at the server's byte count must reset it first,
// since earlier tests have added to it.
class KavrinGetTest : public ::testing::Test {
 protected:
  // One blob under /files/, at the root, at /dir/ and, rate capped, under
  // /slow/; anything else is missing.
  static void SetUpTestSuite() {
    // The fixed seed gives the same bytes at each suite setup, which BlobSha depends on.
    blob_ = RandomBytes(kBlobSize, 20261216);
    server_ = std::make_unique<ScriptedServer>();
    server_->PutUnder("/files/", blob_);
    server_->Put("/", blob_);
    server_->Put("/dir/", blob_);
    Behaviour slow;
    slow.bytesPerSecond = kSlowBytesPerSecond;
    server_->PutUnder("/slow/", blob_, slow);
  }
  static void TearDownTestSuite() {
    server_.reset();
    blob_.clear();
  }

  // kavrin-get with args, started in the work folder.
  std::vector<std::string> Argv(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{KAVRIN_GET_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // Blocks until the program has ended or timed out; tests that must act on a running program
  // create a ChildProcess themselves.
  RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(Argv(args), InFolder(work_.path()));
  }
  // The absolute path kavrin-get reports for a file under the work folder.
  std::string Reported(const std::string& relative) const {
    // Just the folder is made canonical, so symbolic links in the temporary path are resolved
    // while the file itself need not exist. The newline is included because the program prints one
    // path per line.
    return (fs::canonical(work_.path()) / relative).string() + "\n";
  }
  const std::string& BlobSha() const {
    // Computed on first use and kept for the whole process, even across suites that rebuild the
    // blob. This holds only while the blob's size and seed stay the same.
    static const std::string sha = Sha256(blob_);
    return sha;
  }

  static std::string blob_;
  static std::unique_ptr<ScriptedServer> server_;
  TempDir work_;
};

std::string KavrinGetTest::blob_;
std::unique_ptr<ScriptedServer> KavrinGetTest::server_;

// One download: the server path to request, the options that follow the URL, and where the file
// must end up.
struct NamingCase {
  const char* label;
  std::string path;
  std::vector<std::string> args;
  std::string savedAs;  // relative to the work folder
};

void PrintTo(const NamingCase& c, std::ostream* os) {
  *os << c.label;
}

class KavrinGetNamingTest : public KavrinGetTest,
                            public ::testing::WithParamInterface<NamingCase> {};

TEST_P(KavrinGetNamingTest, SavesTheWholeFileUnderTheExpectedName) {
  const NamingCase& c = GetParam();
  std::vector<std::string> args{server_->Url(c.path)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = Run(args);
  // Checked first, so that a hang is reported as such and not as a wrong exit code.
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // An exact match: standard output carries the path and nothing else, while progress and the word
  // "complete" go to standard error.
  EXPECT_EQ(r.out, Reported(c.savedAs));
  EXPECT_EQ(Sha256OfFile(work_ / c.savedAs), BlobSha());
  EXPECT_NE(r.err.find("complete"), std::string::npos) << r.err;
}

// The naming rules, one per row. In "/files/a%20b.bin?x=1#top" the query and fragment are cut and
// %20 becomes a space, giving "a b.bin". In "x%2Fy.bin" the decoded slash turns into an
// underscore, so a link cannot choose a subfolder; folders come from -d. The labels become test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Names, KavrinGetNamingTest,
    ::testing::Values(
        NamingCase{"LastSegment", "/files/data.bin", {}, "data.bin"},
        NamingCase{"QueryAndFragmentDropped", "/files/a%20b.bin?x=1#top", {}, "a b.bin"},
        NamingCase{"RootIsIndex", "/", {}, "index.html"},
        NamingCase{"TrailingSlashIsIndex", "/dir/", {}, "index.html"},
        NamingCase{"DecodedSlashStaysInFolder", "/files/x%2Fy.bin", {}, "x_y.bin"},
        NamingCase{"NameOutsideCodePage936", "/files/%F0%9F%93%A6.bin", {}, "\xF0\x9F\x93\xA6.bin"},
        NamingCase{"NameGiven", "/files/data.bin", {"-o", "custom.dat"}, "custom.dat"},
        NamingCase{
            "MissingFolderCreated", "/files/data.bin", {"-d", "deep/er"}, "deep/er/data.bin"},
        NamingCase{"OptionsFirst", "/files/data.bin", {"-o", "n.bin", "-d", "out"}, "out/n.bin"}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return info.param.label; });

// The inner braces close the stream, so the older content is on disk before the program starts.
// Its hash is compared at the end to show that the download went to "blob (1).bin" and left this
// file alone.
TEST_F(KavrinGetTest, ExistingFileIsKeptAndTheFreeNameReported) {
  { std::ofstream(work_ / "blob.bin") << "older file"; }
  RunResult r = Run({server_->Url("/files/blob.bin")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Reported("blob (1).bin"));
  EXPECT_EQ(Sha256OfFile(work_ / "blob (1).bin"), BlobSha());
  EXPECT_EQ(Sha256OfFile(work_ / "blob.bin"), Sha256("older file"));
}

TEST_F(KavrinGetTest, ThunderLinkIsUnwrappedByTheEngine) {
  // The wrapped form is the base64 of the URL between "AA" and "ZZ". The file name has to come
  // from the inner URL, as the outer link contains no readable one.
  std::string link = "thunder://" + Base64("AA" + server_->Url("/files/wrapped.bin") + "ZZ");
  RunResult r = Run({link});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Reported("wrapped.bin"));
  EXPECT_EQ(Sha256OfFile(work_ / "wrapped.bin"), BlobSha());
}

TEST_F(KavrinGetTest, NotFoundFailsWithTheEnginesErrorAndLeavesNoFile) {
  // Nothing is registered under /missing/, so the server has no content for this path.
  RunResult r = Run({server_->Url("/missing/gone.bin")});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  // The failure line must hold both the HTTP status and the engine's own text for the error code.
  EXPECT_NE(r.err.find("failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HTTP 404"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(XL_ErrorText(XL_ERROR_NOT_FOUND)), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(work_ / "gone.bin"));
}

TEST_F(KavrinGetTest, SeveralLinksRunTogetherAndOneFailureFailsTheRun) {
  const std::string missing = server_->Url("/missing/gone.bin");
  // The failing link stands between two good ones, and the last is rate capped, so it is likely
  // still loading when the failure arrives. That failure must not stop it.
  RunResult r = Run({server_->Url("/files/one.bin"), missing, server_->Url("/slow/two.bin")});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Each complete file's path once, in the order they ended; the failure names its link.
  std::vector<std::string> lines;
  // Cuts the output after each newline and keeps the newline in the piece, so the pieces compare
  // directly with what Reported returns. For "a\nb\n" the pieces are "a\n" and "b\n".
  for (std::size_t at = 0, next; (next = r.out.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(r.out.substr(at, next + 1 - at));
  // Sorted because the order in which downloads end is not fixed.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{Reported("one.bin"), Reported("two.bin")})) << r.out;
  EXPECT_NE(r.err.find(missing + ": failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HTTP 404"), std::string::npos) << r.err;
  EXPECT_EQ(Sha256OfFile(work_ / "one.bin"), BlobSha());
  EXPECT_EQ(Sha256OfFile(work_ / "two.bin"), BlobSha());
  // The failed link must leave nothing behind, and the finished ones no partial data or records.
  EXPECT_EQ(FolderEntries(work_.path()), (std::vector<std::string>{"one.bin", "two.bin"}));
}

// A link's password never reaches what kavrin-get prints, plain or wrapped
// in a "thunder://" link (whose base64 would show it to anyone who decodes it).
TEST_F(KavrinGetTest, FailureLinesShowLinksWithoutTheirPassword) {
  const std::string missing = server_->Url("/missing/gone.bin");
  const std::string withPassword = "http://user:Secret7@" + missing.substr(7);
  const std::string wrapped =
      "thunder://" +
      Base64("AA" + server_->Url("/missing/other.bin").insert(7, "user:Secret7@") + "ZZ");
  RunResult r = Run({server_->Url("/files/one.bin"), withPassword, wrapped});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.find("Secret7"), std::string::npos) << r.err;
  // Removing the password must not hide which link failed: the line still shows the URL without
  // its user part. For the wrapped link it shows the inner URL, not the base64 text.
  EXPECT_NE(r.err.find(missing + ": failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(server_->Url("/missing/other.bin") + ": failed: "), std::string::npos)
      << r.err;
  EXPECT_EQ(Sha256OfFile(work_ / "one.bin"), BlobSha());
}

TEST_F(KavrinGetTest, RefusedSchemeFails) {
  // The scheme is refused by itself, so nothing has to listen at this address.
  RunResult r = Run({"gopher://127.0.0.1/file.bin"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(XL_ErrorText(XL_ERROR_UNSUPPORTED_SCHEME)), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work_ / "file.bin"));
}

TEST_F(KavrinGetTest, InterruptPausesAndTheNextRunContinues) {
  const std::string url = server_->Url("/slow/slow.bin");
  // The server is shared by the suite, so bytes sent for earlier tests would otherwise satisfy the
  // wait below at once.
  server_->ResetBytesSent();
  {
    ChildProcess run(Argv({url}), InFolder(work_.path()));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Interrupts after 2 MiB of 16, enough to have something worth resuming and far from the end.
    while (server_->BytesSent() < 2 * 1024 * 1024 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(server_->BytesSent(), 2 * 1024 * 1024) << "the download never got going";
    run.Signal(SIGINT);
    RunResult r = run.Wait(std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut);
    // 130 is the shell convention for an end by SIGINT, 128 plus signal number 2. It tells a
    // paused run from a failed one, which exits with 1.
    ASSERT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("paused"), std::string::npos) << r.err;
  }
  // The target appears only when complete; the partial data stays beside it.
  EXPECT_FALSE(fs::exists(work_ / "slow.bin"));
  // Matches on the prefix "slow.bin." alone, so this test does not depend on the exact suffix of
  // the partial files.
  auto entries = FolderEntries(work_.path());
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& n) {
    return n.starts_with("slow.bin.");
  })) << "no partial file beside the target";

  // Counts the second run alone. A total below the blob size shows that it reused data from the
  // first run, and the hash shows that the joined parts are right.
  server_->ResetBytesSent();
  RunResult r = Run({url});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Reported("slow.bin"));
  EXPECT_EQ(Sha256OfFile(work_ / "slow.bin"), BlobSha());
  EXPECT_LT(server_->BytesSent(), static_cast<std::int64_t>(kBlobSize))
      << "the second run fetched everything again";
}

// Waits (bounded) until the server has sent at least bytes since the last reset.
bool WaitForBytesSent(const ScriptedServer& server, std::int64_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.BytesSent() < bytes && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Reads the counter again, so bytes that arrived just as the time ran out still count.
  return server.BytesSent() >= bytes;
}

// The ranges line of a control record; empty when none is readable.
std::string RecordedRanges(const fs::path& record) {
  // A record that does not exist leaves the stream failed, so the loop is skipped and the result
  // is empty.
  std::ifstream in(record);
  std::string line;
  while (std::getline(in, line)) {
    // The prefix "ranges " has seven characters; the rest of the line is returned unparsed, since
    // callers just compare it with an earlier reading.
    if (line.starts_with("ranges "))
      return line.substr(7);
  }
  return {};
}

// kill -9 at any moment: the next run continues from the last checkpoint
// and never delivers wrong bytes; the record is private.
TEST_F(KavrinGetTest, KilledRunsContinueAndDeliverTheRightBytes) {
  // The same options serve the killed runs and the final one, so all of them work with the same
  // checkpoint settings.
  ChildOptions options = InFolder(work_.path());
  options.setEnv = {{"KAVRIN_CHECKPOINT_MS", "200"}, {"KAVRIN_BATCH_KB", "64"}};
  const std::string url = server_->Url("/slow/killed.bin");
  const fs::path record = work_ / "killed.bin.kavrin.ctl";
  // The ranges seen at the end of the previous round. Empty at first, so round 0 waits for the
  // first readable record and later rounds for one that differs.
  std::string recorded;
  // The kill comes 0, 70 and 140 ms after new progress is seen.
  for (int round = 0; round < 3; ++round) {
    ChildProcess run(Argv({url}), options);
    // Until this run has recorded progress of its own.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // An empty reading means there is no readable record yet; an unchanged one means this run has
    // so far added nothing to what it inherited.
    while ((RecordedRanges(record).empty() || RecordedRanges(record) == recorded) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(RecordedRanges(record), recorded) << "round " << round << ": no progress recorded";
    recorded = RecordedRanges(record);
    // Somewhere else in the checkpoint cycle each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(70 * round));
    // SIGKILL cannot be caught, so unlike the SIGINT test the program gets no chance to save its
    // state on the way out.
    run.Signal(SIGKILL);
    RunResult r = run.Wait(std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut);
    // If the target existed, the download would be complete and the next round would have nothing
    // to resume.
    ASSERT_FALSE(fs::exists(work_ / "killed.bin")) << "round " << round << ": finished too soon";
    // Read again once the process is gone, because it may have written another checkpoint during
    // the sleep. With the older value, the next round would take that checkpoint for its own
    // progress.
    recorded = RecordedRanges(record);
  }
  struct stat st {};
  ASSERT_EQ(::stat(record.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type; 0600 means that the owner alone
  // can read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  server_->ResetBytesSent();
  RunResult r = RunProgram(Argv({url}), options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Reported("killed.bin"));
  EXPECT_EQ(Sha256OfFile(work_ / "killed.bin"), BlobSha());
  EXPECT_LT(server_->BytesSent(), static_cast<std::int64_t>(kBlobSize))
      << "the last run fetched everything again";
  // After success the control record and the partial file must both be gone.
  EXPECT_EQ(FolderEntries(work_.path()), std::vector<std::string>{"killed.bin"});
}

// Two processes for one link and target: the second never writes into the
// first one's partial file; it takes a free name, and both files are whole.
TEST_F(KavrinGetTest, TwoProcessesForOneTargetNeverShareAPartialFile) {
  const std::string url = server_->Url("/slow/twice.bin");
  server_->ResetBytesSent();
  ChildProcess first(Argv({url}), InFolder(work_.path()));
  // The second process may start only when the first has its partial file in place. 512 KiB is
  // early in the 16 MiB, so the first is still busy when the second arrives.
  ASSERT_TRUE(WaitForBytesSent(*server_, 512 * 1024));
  ASSERT_TRUE(fs::exists(work_ / "twice.bin.kavrin.part"));
  ChildProcess second(Argv({url}), InFolder(work_.path()));
  // Both processes are already running, so waiting for them one after the other does not make them
  // run in turn.
  RunResult a = first.Wait(std::chrono::seconds(90));
  RunResult b = second.Wait(std::chrono::seconds(90));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(a.out, Reported("twice.bin"));
  EXPECT_EQ(b.out, Reported("twice (1).bin"));
  EXPECT_EQ(Sha256OfFile(work_ / "twice.bin"), BlobSha());
  EXPECT_EQ(Sha256OfFile(work_ / "twice (1).bin"), BlobSha());
  // The space in "twice (1).bin" sorts before the dot in "twice.bin", hence this order.
  EXPECT_EQ(FolderEntries(work_.path()), (std::vector<std::string>{"twice (1).bin", "twice.bin"}));
}

// A command line that must be refused before any download starts.
struct BadArguments {
  const char* label;
  std::vector<std::string> args;
};

void PrintTo(const BadArguments& c, std::ostream* os) {
  *os << c.label;
}

class KavrinGetArgumentsTest : public KavrinGetTest,
                               public ::testing::WithParamInterface<BadArguments> {};

TEST_P(KavrinGetArgumentsTest, ExitsTwoWithUsageAndDownloadsNothing) {
  RunResult r = Run(GetParam().args);
  // Exit code 2 marks wrong usage, apart from 1 for a failed download.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: kavrin-get URL"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Covers folders too: "-d x" without a URL must not create x.
  EXPECT_TRUE(FolderEntries(work_.path()).empty());
}

// The URLs name a loopback port that need not answer, because the refusal comes from the arguments
// alone. An option without its value, an empty name, a name with a slash and one name for two URLs
// are all refused.
INSTANTIATE_TEST_SUITE_P(
    Refused, KavrinGetArgumentsTest,
    ::testing::Values(BadArguments{"NoUrl", {}}, BadArguments{"OnlyOptions", {"-d", "x"}},
                      BadArguments{"DirWithoutValue", {"http://127.0.0.1:1/a", "-d"}},
                      BadArguments{"NameWithoutValue", {"http://127.0.0.1:1/a", "-o"}},
                      BadArguments{"EmptyName", {"http://127.0.0.1:1/a", "-o", ""}},
                      BadArguments{"NameWithFolder", {"http://127.0.0.1:1/a", "-o", "sub/n"}},
                      BadArguments{"NameWithTwoUrls",
                                   {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b", "-o", "n"}},
                      BadArguments{"UnknownOption", {"-x", "http://127.0.0.1:1/a"}}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return info.param.label; });

TEST_F(KavrinGetTest, HelpAndVersionGoToStdoutAndSucceed) {
  // The rows with a URL show that help and version take priority over downloading; the empty
  // folder checked at the end confirms it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, "usage: kavrin-get URL [-d DIR] [-o NAME]"},
      {{"-h", "http://127.0.0.1:1/a"}, "usage: kavrin-get URL [-d DIR] [-o NAME]"},
      {{"--version"}, "kavrin-get " KAVRIN_VERSION "\n"},
      {{"--version", "http://127.0.0.1:1/a"}, "kavrin-get " KAVRIN_VERSION "\n"},
  };
  for (const auto& [args, expected] : cases) {
    RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << args.front();
    // A substring search, so the help may go on after its usage line. The version rows include the
    // newline, so nothing may follow the version on that line.
    EXPECT_NE(r.out.find(expected), std::string::npos) << args.front() << ": " << r.out;
    EXPECT_EQ(r.err, "") << args.front();
  }
  EXPECT_TRUE(FolderEntries(work_.path()).empty());
}

TEST_F(KavrinGetTest, NameTooLongForTheEngineIsABadArgument) {
  // The URL is one that would download, so the 300-character name is the sole reason for the
  // refusal, and it must count as a usage error with code 2, not a failed download.
  RunResult r = Run({server_->Url("/files/a.bin"), "-o", std::string(300, 'n')});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kavrin::test
