#include "winhttp_results.h"

#include <winhttp.h>
#include <winsock2.h>

#include <utility>

namespace kavrin::engine {

namespace {

// The errors that say more than "the network failed".
constexpr std::pair<DWORD, TransferResult> kResults[] = {
    {ERROR_SUCCESS, TransferResult::Ok},
    {ERROR_WINHTTP_TIMEOUT, TransferResult::TimedOut},
    {ERROR_TIMEOUT, TransferResult::TimedOut},
    {WSAETIMEDOUT, TransferResult::TimedOut},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, TransferResult::Resolve},
    {ERROR_WINHTTP_SECURE_FAILURE, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_INVALID_CA, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, TransferResult::Tls},
    {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, TransferResult::Tls},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, TransferResult::Tls},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, TransferResult::UnsupportedScheme},
    {ERROR_WINHTTP_INVALID_URL, TransferResult::BadUrl},
    {ERROR_WINHTTP_REDIRECT_FAILED, TransferResult::TooManyRedirects},
    // A header line or block too long to hold, as libcurl reports it.
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, TransferResult::OutOfMemory},
    {ERROR_NOT_ENOUGH_MEMORY, TransferResult::OutOfMemory},
    {ERROR_OUTOFMEMORY, TransferResult::OutOfMemory},
    {ERROR_WINHTTP_OPERATION_CANCELLED, TransferResult::Aborted},
};

}  // namespace

TransferResult ClassifyWinHttpError(DWORD error) {
  return ResultIn(kResults, error);
}

}  // namespace kavrin::engine
