// Real servers from the system's packages: nginx over HTTPS with a test
// certificate that only this test trusts, and vsftpd for a segmented FTP
// download.
#include <gtest/gtest.h>

#include <regex>

#include "engine/engine_fixture.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/test_cert.h"

namespace kavrin::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestTimings();
    XL_UnInit();
    std::filesystem::create_directory(www_.path() / "pub");
    body_ = RandomBytes(5 * MiB + 99, 40);
    std::ofstream(www_.path() / "pub" / "f.bin", std::ios::binary) << body_;
  }
  void TearDown() override {
    XL_UnInit();
    ::unsetenv("KAVRIN_CA_BUNDLE");
  }
  Info Download(const std::string& url) { return WaitForEnd(StartTask(url, out_.path(), "f.bin")); }

  TempDir www_;
  TempDir out_;
  TempDir certDir_;
  std::string body_;
};

TEST_F(RealServerTest, HttpsWithATrustedTestCertificate) {
  TestCertificate cert = MakeTestCertificate(certDir_.path());
  NginxServer nginx(www_.path(), {cert.certFile, cert.keyFile, ""});

  // Verification is on: an unknown certificate is refused.
  ASSERT_EQ(XL_Init(), 1);
  Info refused = Download(nginx.Url("/pub/f.bin"));
  EXPECT_EQ(refused.status, XL_STATUS_FAILED);
  EXPECT_EQ(refused.error, XL_ERROR_TLS);
  XL_UnInit();

  ::setenv("KAVRIN_CA_BUNDLE", cert.certFile.c_str(), 1);
  ASSERT_EQ(XL_Init(), 1);
  Info info = Download(nginx.Url("/pub/f.bin"));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error << nginx.ErrorLog();
  EXPECT_TRUE(info.rangeSupported);
  EXPECT_EQ(Sha256OfFile(out_.path() / "f.bin"), Sha256(body_));
}

TEST_F(RealServerTest, HttpsRedirectsStayOnTls) {
  ScriptedServer plain;
  plain.Put("/pub/f.bin", body_);
  TestCertificate cert = MakeTestCertificate(certDir_.path());
  NginxServer nginx(www_.path(), {cert.certFile, cert.keyFile,
                                  "absolute_redirect off;\n"
                                  "location = /same { return 302 /pub/f.bin; }\n"
                                  "location = /down { return 302 " +
                                      plain.Url("/pub/f.bin") + "; }\n"});
  ::setenv("KAVRIN_CA_BUNDLE", cert.certFile.c_str(), 1);
  ASSERT_EQ(XL_Init(), 1);

  Info same = Download(nginx.Url("/same"));
  ASSERT_EQ(same.status, XL_STATUS_COMPLETE) << "error " << same.error << nginx.ErrorLog();
  EXPECT_EQ(Sha256OfFile(out_.path() / "f.bin"), Sha256(body_));

  std::filesystem::remove(out_.path() / "f.bin");
  Info down = Download(nginx.Url("/down"));
  EXPECT_EQ(down.status, XL_STATUS_FAILED);
  EXPECT_EQ(down.error, XL_ERROR_INSECURE_REDIRECT);
  EXPECT_EQ(plain.Requests().size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(out_.path() / "f.bin"));
}

TEST_F(RealServerTest, NginxDownloadIsSegmented) {
  NginxServer nginx(www_.path());
  ASSERT_EQ(XL_Init(), 1);
  Info info = Download(nginx.Url("/pub/f.bin"));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(out_.path() / "f.bin"), Sha256(body_));
  EXPECT_EQ(info.maxConnections, 8);
}

// vsftpd serving www_ to anonymous users, read-only, on a free port.
class Vsftpd {
 public:
  explicit Vsftpd(const std::filesystem::path& root) {
    std::string vsftpd = FindProgram("vsftpd");
    if (vsftpd.empty())
      throw std::runtime_error("vsftpd not found");
    port_ = FreePort();
    std::filesystem::create_directory(dir_.path() / "empty");
    std::ofstream conf(dir_ / "vsftpd.conf");
    conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
         << "listen_port=" << port_ << "\n"
         << "background=NO\nrun_as_launching_user=YES\n"
         << "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=NO\n"
         << "anon_root=" << root.string() << "\n"
         << "anon_world_readable_only=NO\n"
         << "secure_chroot_dir=" << (dir_.path() / "empty").string() << "\n"
         << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
         << "pasv_enable=YES\npasv_address=127.0.0.1\n"
         << "max_clients=0\nmax_per_ip=0\n"
         << "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file="
         << (dir_.path() / "vsftpd.log").string() << "\n";
    conf.close();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{vsftpd, (dir_ / "vsftpd.conf").string()}, dir_ / "stdout.log");
    if (!WaitForPort(port_))
      throw std::runtime_error("vsftpd did not start: " + process_->Log());
  }
  std::string Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Log() const { return ReadFile(dir_ / "vsftpd.log") + process_->Log(); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

TEST_F(RealServerTest, FtpDownloadIsSegmented) {
  Vsftpd ftp(www_.path());
  ASSERT_EQ(XL_Init(), 1);
  Info info = Download(ftp.Url("/pub/f.bin"));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error << "\n" << ftp.Log();
  EXPECT_EQ(Sha256OfFile(out_.path() / "f.bin"), Sha256(body_));
  EXPECT_TRUE(info.rangeSupported);
  // Several transfers started at different offsets.
  const std::string log = ftp.Log();
  std::regex rest("REST [1-9][0-9]*");
  auto count =
      std::distance(std::sregex_iterator(log.begin(), log.end(), rest), std::sregex_iterator());
  EXPECT_GE(count, 2) << log;
}

TEST_F(RealServerTest, FtpMissingFileFails) {
  Vsftpd ftp(www_.path());
  ASSERT_EQ(XL_Init(), 1);
  Info info = Download(ftp.Url("/pub/none.bin"));
  EXPECT_EQ(info.status, XL_STATUS_FAILED);
  EXPECT_EQ(info.error, XL_ERROR_NOT_FOUND);
}

}  // namespace
}  // namespace kavrin::test
