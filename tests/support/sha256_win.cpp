// SHA-256 through the system's own hashing (BCrypt), the twin of sha256_openssl.cpp.
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/sha256.h"

namespace kavrin::test {
namespace {

struct AlgorithmClose {
  void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashClose {
  void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};

class Hasher {
 public:
  Hasher() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
      throw std::runtime_error("no SHA-256 provider");
    algorithm_.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0)
      throw std::runtime_error("no SHA-256 hash");
    hash_.reset(hash);
  }

  void Add(const char* data, std::size_t size) {
    BCryptHashData(hash_.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data)),
                   static_cast<ULONG>(size), 0);
  }

  std::string HexDigest() {
    unsigned char digest[32];
    BCryptFinishHash(hash_.get(), digest, sizeof digest, 0);
    std::string out;
    char pair[3];
    for (unsigned char byte : digest) {
      std::snprintf(pair, sizeof pair, "%02x", byte);
      out += pair;
    }
    return out;
  }

 private:
  std::unique_ptr<void, AlgorithmClose> algorithm_;
  std::unique_ptr<void, HashClose> hash_;
};

}  // namespace

std::string Sha256(std::string_view data) {
  Hasher hasher;
  // ULONG counts: large data in pieces.
  for (std::size_t at = 0; at < data.size(); at += 1 << 30)
    hasher.Add(data.data() + at, std::min<std::size_t>(1 << 30, data.size() - at));
  return hasher.HexDigest();
}

std::string Sha256OfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return {};
  Hasher hasher;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hasher.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return hasher.HexDigest();
}

}  // namespace kavrin::test
