// What to do after a failed attempt: retry later (how much later) or give up
// with an error code. Pure: the caller passes the failure count and the
// random jitter in.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "transfer_result.h"

namespace kavrin::engine {

struct RetryConfig {
  std::chrono::milliseconds base{1000};  // first delay; doubles per failure
  std::chrono::milliseconds cap{30000};
  int maxFailures = 10;  // failures in a row without progress before giving up
  // A failed request that kept fewer bytes than this made no progress: a
  // server that sends a byte and hangs up, on every request, is not retried
  // forever.
  std::int64_t minProgressBytes = 64 * 1024;
  std::chrono::seconds maxRetryAfter{300};
};

struct AttemptOutcome {
  TransferResult transfer = TransferResult::Ok;  // how the transfer ended
  long httpStatus = 0;                           // final response status, 0 when none
  bool badRange = false;  // a 206 whose Content-Range was not the one asked for
  std::optional<std::chrono::seconds> retryAfter;
  std::int64_t bytesGained = 0;  // kept from the attempt's body
  bool headersTooLarge = false;  // the answer's header block passed the limit
};

// The attempt kept enough to reset the count of failures in a row.
bool MadeProgress(const AttemptOutcome& outcome, const RetryConfig& config);

struct RetryDecision {
  bool retry = false;
  std::int32_t errorCode = 0;  // XlErrorCode, also when retrying (the last reason)
  std::chrono::milliseconds delay{0};
  bool lowerConnections = false;  // the server asks for fewer connections (429, 503)
};

// failures: failed attempts in a row without progress before this one.
// jitter01 in [0, 1). Giving up after attempts that each kept a little,
// too little, says so with XL_ERROR_NO_PROGRESS.
RetryDecision DecideRetry(const AttemptOutcome& outcome, int failures, const RetryConfig& config,
                          double jitter01);

// A Retry-After value: delta seconds or an HTTP date (relative to now).
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now);

}  // namespace kavrin::engine
