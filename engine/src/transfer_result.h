// How one transfer ended, as its transport classified it. Platform-free: the
// retry policy and the task decide on these, and each transport maps its
// own results onto them.
#pragma once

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

}  // namespace kavrin::engine
