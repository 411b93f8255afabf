/*
 * Turns libcurl's result codes into the engine's own through a constant table, with no state kept
 * between calls. CurlTransport::Perform sends each finished transfer's code through it on the way
 * to the connection's owner. Several codes may share one result: an unresolved host and an
 * unresolved proxy both become Resolve.
 */
#include "curl_results.h"

#include <utility>

namespace kavrin::engine {

namespace {

// The results that say more than "the network failed".
constexpr std::pair<CURLcode, TransferResult> kResults[] = {
    {CURLE_OK, TransferResult::Ok},
    {CURLE_PARTIAL_FILE, TransferResult::BodyCut},
    {CURLE_OPERATION_TIMEDOUT, TransferResult::TimedOut},
    {CURLE_COULDNT_RESOLVE_HOST, TransferResult::Resolve},
    {CURLE_COULDNT_RESOLVE_PROXY, TransferResult::Resolve},
    {CURLE_PEER_FAILED_VERIFICATION, TransferResult::Tls},
    {CURLE_SSL_CONNECT_ERROR, TransferResult::Tls},
    {CURLE_SSL_CACERT_BADFILE, TransferResult::Tls},
    {CURLE_SSL_CERTPROBLEM, TransferResult::Tls},
    {CURLE_UNSUPPORTED_PROTOCOL, TransferResult::UnsupportedScheme},
    {CURLE_URL_MALFORMAT, TransferResult::BadUrl},
    {CURLE_TOO_MANY_REDIRECTS, TransferResult::TooManyRedirects},
    {CURLE_REMOTE_FILE_NOT_FOUND, TransferResult::NotFound},
    {CURLE_FTP_COULDNT_RETR_FILE, TransferResult::NotFound},
    {CURLE_REMOTE_ACCESS_DENIED, TransferResult::Forbidden},
    {CURLE_LOGIN_DENIED, TransferResult::LoginDenied},
    {CURLE_BAD_DOWNLOAD_RESUME, TransferResult::BadResume},
    {CURLE_OUT_OF_MEMORY, TransferResult::OutOfMemory},
    {CURLE_WRITE_ERROR, TransferResult::Aborted},
};

}  // namespace

// A callback that throws returns 0 to libcurl, which reports CURLE_WRITE_ERROR; that arrives here
// as Aborted, and the verdict the callback set holds the reason.
TransferResult ClassifyCurlResult(CURLcode code) {
  return ResultIn(kResults, code);
}

}  // namespace kavrin::engine
