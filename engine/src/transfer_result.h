// How one transfer ended, as its transport classified it. Platform-free: the
// retry policy and the task decide on these, and each transport maps its
// own results onto them.
#pragma once

#include <cstddef>
#include <utility>

namespace kavrin::engine {

enum class TransferResult {
  Ok,
  Network,            // reset, refused, or anything else that may pass
  BodyCut,            // the body ended before its length
  TimedOut,           // connecting, or no data for the stall time
  Resolve,            // the host name did not resolve
  Tls,                // the handshake or the certificate check failed
  UnsupportedScheme,  // not http, https, ftp or ftps
  BadUrl,
  TooManyRedirects,
  NotFound,     // no such file on an FTP server
  Forbidden,    // access denied by an FTP server
  LoginDenied,  // an FTP login refused
  BadResume,    // the server cannot start where it was asked to
  OutOfMemory,  // also a header line too long to hold
  Aborted,      // the engine's own side stopped it (its body went elsewhere)
};

// What a transport's own code stands for in its table of the codes that say
// more than "the network failed"; Network for any other.
template <typename Code, std::size_t N>
constexpr TransferResult ResultIn(const std::pair<Code, TransferResult> (&table)[N], Code code) {
  for (const auto& [own, result] : table) {
    if (own == code)
      return result;
  }
  return TransferResult::Network;
}

}  // namespace kavrin::engine
