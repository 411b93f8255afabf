// A self-signed certificate for 127.0.0.1 and localhost, made fresh for a
// test with the openssl program. Point a server at certFile/keyFile and let
// the client trust certFile as its only CA; verification stays on.
#pragma once

#include <filesystem>

namespace kavrin::test {

struct TestCertificate {
  std::filesystem::path certFile;  // PEM certificate, also the CA bundle
  std::filesystem::path keyFile;   // PEM private key, unencrypted
};

// Writes cert.pem and key.pem into dir. Throws std::runtime_error when the
// openssl program is missing or fails (bounded wait: 30 s).
TestCertificate MakeTestCertificate(const std::filesystem::path& dir);

}  // namespace kavrin::test
