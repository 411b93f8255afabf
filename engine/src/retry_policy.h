// What to do after a failed attempt: retry later (how much later) or give up
// with an error code. Pure: the caller passes the failure count and the
// random jitter in.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace kavrin::engine {

struct RetryConfig {
  std::chrono::milliseconds base{1000};  // first delay; doubles per failure
  std::chrono::milliseconds cap{30000};
  int maxFailures = 10;  // failures in a row without progress before giving up
  std::chrono::seconds maxRetryAfter{300};
};

struct AttemptOutcome {
  int curlCode = 0;       // CURLcode of the attempt
  long httpStatus = 0;    // final response status, 0 when none
  bool badRange = false;  // a 206 whose Content-Range was not the one asked for
  std::optional<std::chrono::seconds> retryAfter;
};

struct RetryDecision {
  bool retry = false;
  std::int32_t errorCode = 0;  // XlErrorCode, also when retrying (the last reason)
  std::chrono::milliseconds delay{0};
  bool lowerConnections = false;  // the server asks for fewer connections (429, 503)
};

// failures: failed attempts in a row before this one. jitter01 in [0, 1).
RetryDecision DecideRetry(const AttemptOutcome& outcome, int failures, const RetryConfig& config,
                          double jitter01);

// A Retry-After value: delta seconds or an HTTP date (relative to now).
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now);

}  // namespace kavrin::engine
