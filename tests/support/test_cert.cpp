/*
 * Runs the openssl program to write a short-lived self-signed certificate and its key into a
 * folder. The program is looked up first, then run as a child process whose log lies beside the
 * two files. The paths are returned only after the exit code and both files have been checked.
 */
#include "support/test_cert.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/child_process.h"

namespace kavrin::test {

TestCertificate MakeTestCertificate(const std::filesystem::path& dir) {
  std::string openssl = FindProgram("openssl");
  if (openssl.empty())
    throw std::runtime_error("openssl program not found");
  // Aggregate order matters: certFile comes first, then keyFile.
  TestCertificate cert{dir / "cert.pem", dir / "key.pem"};
  // An EC key is made in milliseconds; a CA:TRUE self-signed leaf lets the
  // certificate serve as its own trust anchor.
  ChildProcess run({openssl,
                    "req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-keyout",
                    cert.keyFile.string(),
                    "-out",
                    cert.certFile.string(),
                    "-days",
                    "2",
                    "-subj",
                    "/CN=127.0.0.1",
                    "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-addext",
                    "basicConstraints=critical,CA:TRUE"},
                   dir / "openssl.log");
  // The wait has to come first, since the files are complete only once the program has ended; a
  // non-zero exit code fails even if both files exist.
  if (run.Wait(std::chrono::seconds(30)).exitCode != 0 || !std::filesystem::exists(cert.certFile) ||
      !std::filesystem::exists(cert.keyFile)) {
    throw std::runtime_error("openssl could not make the test certificate");
  }
  return cert;
}

}  // namespace kavrin::test
