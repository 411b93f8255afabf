// xldl.dll with its WinHTTP transport and Win32 file layer, through the
// seven calls, against nginx on the Linux side of Wine (started by the
// win_nginx ctest fixture, found through KAVRIN_WIN_NGINX_DIR). nginx's log
// shows what each request carried.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "engine/engine_driver.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/trusted_root.h"
#include "xldl.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

class EngineWinHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("KAVRIN_WIN_NGINX_DIR");
    ASSERT_NE(dir, nullptr) << "run through ctest: the win_nginx fixture starts the server";
    server_ = dir;
    port_ = Slurp(server_ / "port");
    tlsPort_ = Slurp(server_ / "tls_port");
    trustedTlsPort_ = Slurp(server_ / "trusted_tls_port");
    sha_ = Slurp(server_ / "big.sha256");
    ASSERT_FALSE(port_.empty());
    _putenv_s("KAVRIN_STALL_SECONDS", "2");
    _putenv_s("KAVRIN_RETRY_BASE_MS", "20");
    _putenv_s("KAVRIN_MAX_RETRIES", "3");
    _putenv_s("KAVRIN_CHECKPOINT_MS", "100");
    ASSERT_NE(XL_Init(), 0);
  }
  void TearDown() override { XL_UnInit(); }

  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + port_ + path;
  }
  // The log lines of requests for uri since the test began.
  std::vector<std::string> Logged(const std::string& uri) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(Slurp(server_ / "access.log"))) {
      if (line.find(" " + uri + " ") != std::string::npos)
        out.push_back(line);
    }
    return out;
  }
  void ClearLog() const { std::ofstream(server_ / "access.log", std::ios::trunc).flush(); }

  fs::path server_;
  std::string port_, tlsPort_, trustedTlsPort_, sha_;
  TempDir tmp_;
};

TEST_F(EngineWinHttpTest, SegmentedDownloadOverKeptAliveConnections) {
  ClearLog();
  const std::uint32_t task = StartTask(Url("/big.bin"), tmp_.path(), "big.bin");
  const Info end = WaitForEnd(task);
  ASSERT_EQ(end.status, XL_STATUS_COMPLETE) << "error " << end.error;
  EXPECT_TRUE(end.rangeSupported);
  EXPECT_GT(end.maxConnections, 1);
  EXPECT_EQ(Sha256OfFile(tmp_ / "big.bin"), sha_);
  EXPECT_FALSE(fs::exists(tmp_ / "big.bin.kavrin.part"));
  const auto lines = Logged("/big.bin");
  int ranged = 0, reused = 0;
  for (const std::string& line : lines) {
    ranged += line.find("range=\"bytes=") != std::string::npos;
    reused += !line.ends_with(" reqs=1");
  }
  EXPECT_EQ(ranged, static_cast<int>(lines.size())) << "every request asks for a range";
  EXPECT_GT(reused, 0) << "no request went over a kept-alive connection";
}

TEST_F(EngineWinHttpTest, PauseKeepsThePartialFileAndResumeContinuesItValidated) {
  ClearLog();
  const std::uint32_t task = StartTask(Url("/slow.bin"), tmp_.path(), "slow.bin");
  ASSERT_TRUE(WaitUntil(task, [](const Info& i) { return i.downloaded > 2 * 1024 * 1024; }));
  XL_StopTask(task);
  ASSERT_TRUE(WaitUntil(task, [](const Info& i) { return i.status == XL_STATUS_PAUSED; }));
  const std::int64_t kept = Query(task).downloaded;
  EXPECT_TRUE(fs::exists(tmp_ / "slow.bin.kavrin.part"));
  EXPECT_TRUE(fs::exists(tmp_ / "slow.bin.kavrin.ctl"));
  XL_StartTask(task);
  const Info end = WaitForEnd(task);
  ASSERT_EQ(end.status, XL_STATUS_COMPLETE) << "error " << end.error;
  EXPECT_GE(end.downloaded, kept);
  EXPECT_EQ(Sha256OfFile(tmp_ / "slow.bin"), sha_);
  // Only the first request of the fresh download goes without If-Range;
  // every one after the pause says which version it continues (nginx logs
  // a header not sent as "-", and each request when it ends).
  int unvalidated = 0;
  for (const std::string& line : Logged("/slow.bin")) {
    EXPECT_NE(line.find("range=\"bytes="), std::string::npos) << line;
    if (line.find("if_range=\"-\"") != std::string::npos) {
      ++unvalidated;
      EXPECT_NE(line.find("range=\"bytes=0-"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(unvalidated, 1);
}

TEST_F(EngineWinHttpTest, RedirectsAreTheEnginesOwnAndSecretsStayWithTheLinksOrigin) {
  ClearLog();
  TaskOptions o;
  o.url = Url("/hop");
  o.folder = tmp_.path();
  o.fileName = "hop.bin";
  o.referer = "http://127.0.0.1/page";
  o.cookie = "session=s3cr3t";
  const std::uint32_t task = CreateTask(o);
  XL_StartTask(task);
  const Info end = WaitForEnd(task);
  ASSERT_EQ(end.status, XL_STATUS_COMPLETE) << "error " << end.error;
  EXPECT_EQ(Sha256OfFile(tmp_ / "hop.bin"), sha_);
  const auto hops = Logged("/hop");
  ASSERT_FALSE(hops.empty());
  for (const std::string& line : hops) {
    EXPECT_NE(line.find("cookie=\"session=s3cr3t\""), std::string::npos) << line;
    EXPECT_NE(line.find("referer=\"http://127.0.0.1/page\""), std::string::npos) << line;
  }
  const auto away = Logged("/big.bin");
  ASSERT_FALSE(away.empty());
  for (const std::string& line : away) {
    EXPECT_EQ(line.rfind("localhost ", 0), 0u) << line;
    EXPECT_NE(line.find("cookie=\"-\""), std::string::npos) << line;
    EXPECT_NE(line.find("referer=\"-\""), std::string::npos) << line;
  }
}

TEST_F(EngineWinHttpTest, LinksThatFailEndWithTheirErrorCode) {
  struct Case {
    std::string url;
    std::int32_t error;
  };
  // WinHTTP has no FTP: ftp and ftps links end as an unsupported scheme.
  for (const Case& c : {Case{Url("/missing.bin"), XL_ERROR_NOT_FOUND},
                        Case{"ftp://127.0.0.1:" + port_ + "/big.bin", XL_ERROR_UNSUPPORTED_SCHEME},
                        Case{"ftps://127.0.0.1:" + port_ + "/big.bin", XL_ERROR_UNSUPPORTED_SCHEME},
                        // A certificate no store of this Windows trusts.
                        Case{"https://localhost:" + tlsPort_ + "/big.bin", XL_ERROR_TLS}}) {
    const std::uint32_t task = StartTask(c.url, tmp_.path(), "x.bin");
    const Info end = WaitForEnd(task);
    EXPECT_EQ(end.status, XL_STATUS_FAILED) << c.url;
    EXPECT_EQ(end.error, c.error) << c.url;
  }
  EXPECT_FALSE(fs::exists(tmp_ / "x.bin"));
}

// The test certificate trusted in this prefix's CurrentUser\Root: an https
// download through localhost (Wine matches names, not addresses) has the
// served bytes, and one redirected to plain http is refused.
TEST_F(EngineWinHttpTest, HttpsWithATrustedCertificate) {
  TrustInCurrentUserRoot(server_ / "trusted-cert.pem");
  const std::string origin = "https://localhost:" + trustedTlsPort_;
  const Info got = WaitForEnd(StartTask(origin + "/big.bin", tmp_.path(), "tls.bin"));
  ASSERT_EQ(got.status, XL_STATUS_COMPLETE) << "error " << got.error;
  EXPECT_EQ(Sha256OfFile(tmp_ / "tls.bin"), sha_);

  ClearLog();
  const Info down = WaitForEnd(StartTask(origin + "/down", tmp_.path(), "down.bin"));
  EXPECT_EQ(down.status, XL_STATUS_FAILED);
  EXPECT_EQ(down.error, XL_ERROR_INSECURE_REDIRECT);
  EXPECT_FALSE(fs::exists(tmp_ / "down.bin"));
  EXPECT_TRUE(Logged("/big.bin").empty()) << "the plain http target was asked";
}

// A name Windows cannot give one entry (a stream, a device path, another
// folder) is refused as a bad name, and nothing is created anywhere.
TEST_F(EngineWinHttpTest, NamesThatAreNotOneEntryEndAsABadName) {
  for (const char* name : {"a:b.bin", "..\\up.bin", "sub\\x.bin", "q?.bin"}) {
    const std::uint32_t task = StartTask(Url("/big.bin"), tmp_.path() / "in", name);
    const Info end = WaitForEnd(task);
    EXPECT_EQ(end.status, XL_STATUS_FAILED) << name;
    EXPECT_EQ(end.error, XL_ERROR_BAD_NAME) << name;
  }
  EXPECT_TRUE(fs::is_empty(tmp_ / "in"));
  EXPECT_FALSE(fs::exists(tmp_ / "up.bin"));
}

}  // namespace
}  // namespace kavrin::test
