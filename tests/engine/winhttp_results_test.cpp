// WinHTTP's errors reach the retry policy as the same results libcurl's do.
#include "winhttp_results.h"

#include <winhttp.h>
#include <winsock2.h>

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

// The error is a plain DWORD because WinHTTP can report its own codes as well as system and
// Winsock ones.
struct ResultCase {
  const char* name;
  DWORD error;
  TransferResult result;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.name;
}

class WinHttpResultTable : public ::testing::TestWithParam<ResultCase> {};

// Compares the class alone: codes that share a result are treated alike from here on, whatever
// their cause.
TEST_P(WinHttpResultTable, ClassifiedAsTheEngineDecidesOnThem) {
  EXPECT_EQ(ClassifyWinHttpError(GetParam().error), GetParam().result);
}

// WSAETIMEDOUT is a Winsock code, yet it must count as the same timeout as WinHTTP's own. The four
// certificate and channel errors all become Tls, apart from the ordinary connection failures,
// which become Network. Oversized headers are classed with OutOfMemory. The last row is a code the
// mapping has no entry for: it must fall back to Network, not to Ok or Aborted.
INSTANTIATE_TEST_SUITE_P(
    Table, WinHttpResultTable,
    ::testing::Values(
        ResultCase{"NoError", ERROR_SUCCESS, TransferResult::Ok},
        ResultCase{"Stall", ERROR_WINHTTP_TIMEOUT, TransferResult::TimedOut},
        ResultCase{"SocketStall", WSAETIMEDOUT, TransferResult::TimedOut},
        ResultCase{"NoSuchHost", ERROR_WINHTTP_NAME_NOT_RESOLVED, TransferResult::Resolve},
        ResultCase{"Refused", ERROR_WINHTTP_CANNOT_CONNECT, TransferResult::Network},
        ResultCase{"Reset", ERROR_WINHTTP_CONNECTION_ERROR, TransferResult::Network},
        ResultCase{"Garbled", ERROR_WINHTTP_INVALID_SERVER_RESPONSE, TransferResult::Network},
        ResultCase{"UntrustedCa", ERROR_WINHTTP_SECURE_INVALID_CA, TransferResult::Tls},
        ResultCase{"WrongName", ERROR_WINHTTP_SECURE_CERT_CN_INVALID, TransferResult::Tls},
        ResultCase{"Handshake", ERROR_WINHTTP_SECURE_FAILURE, TransferResult::Tls},
        ResultCase{"Channel", ERROR_WINHTTP_SECURE_CHANNEL_ERROR, TransferResult::Tls},
        ResultCase{"Ftp", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, TransferResult::UnsupportedScheme},
        ResultCase{"BadUrl", ERROR_WINHTTP_INVALID_URL, TransferResult::BadUrl},
        ResultCase{"HeaderTooLong", ERROR_WINHTTP_HEADER_SIZE_OVERFLOW,
                   TransferResult::OutOfMemory},
        ResultCase{"Cancelled", ERROR_WINHTTP_OPERATION_CANCELLED, TransferResult::Aborted},
        ResultCase{"Unknown", 0xDEAD, TransferResult::Network}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrin::engine
