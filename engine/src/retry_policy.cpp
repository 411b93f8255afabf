/*
 * Turns the outcome of an attempt into an error code, a choice to retry or stop, and a delay.
 * DecideRetry first sorts the failure into a Kind, stops if it is lasting or the failures are used
 * up, and only then works out the wait. ParseRetryAfter turns a header's number or date into
 * seconds from now. No state is kept here: the caller passes in the failure count, the jitter and
 * the current time.
 */
#include "retry_policy.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "http_date.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

struct Kind {
  bool transient;
  std::int32_t code;
};

// Codes without a case are split at the end: 500 and up are worth another try, while the rest,
// such as 400, are final.
Kind ClassifyHttp(long status) {
  switch (status) {
    case 401:
      return {false, XL_ERROR_UNAUTHORIZED};
    case 403:
      return {false, XL_ERROR_FORBIDDEN};
    case 404:
    case 410:
      return {false, XL_ERROR_NOT_FOUND};
    case 408:
    case 429:
      return {true, XL_ERROR_SERVER};
    default:
      break;
  }
  if (status >= 500)
    return {true, XL_ERROR_SERVER};
  return {false, XL_ERROR_HTTP_STATUS};
}

// Transfer results that say more than "the network failed".
// Transfer results that say more than "the network failed".
constexpr std::pair<TransferResult, Kind> kTransferKinds[] = {
    {TransferResult::UnsupportedScheme, {false, XL_ERROR_UNSUPPORTED_SCHEME}},
    {TransferResult::BadUrl, {false, XL_ERROR_BAD_URL}},
    {TransferResult::Resolve, {true, XL_ERROR_RESOLVE}},
    {TransferResult::TimedOut, {true, XL_ERROR_TIMEOUT}},
    {TransferResult::Tls, {false, XL_ERROR_TLS}},
    {TransferResult::TooManyRedirects, {false, XL_ERROR_TOO_MANY_REDIRECTS}},
    {TransferResult::NotFound, {false, XL_ERROR_NOT_FOUND}},
    {TransferResult::Forbidden, {false, XL_ERROR_FORBIDDEN}},
    {TransferResult::LoginDenied, {false, XL_ERROR_UNAUTHORIZED}},
    {TransferResult::BadResume, {true, XL_ERROR_BAD_RESPONSE}},
    {TransferResult::OutOfMemory, {true, XL_ERROR_INTERNAL}},
};

Kind ClassifyTransfer(TransferResult r) {
  for (const auto& [result, kind] : kTransferKinds) {
    if (result == r)
      return kind;
  }
  // A result without a row in the table counts as a passing network fault and is retried.
  return {true, XL_ERROR_NETWORK};
}

}  // namespace

bool MadeProgress(const AttemptOutcome& o, const RetryConfig& config) {
  return o.bytesGained >= config.minProgressBytes;
}

RetryDecision DecideRetry(const AttemptOutcome& o, int failures, const RetryConfig& config,
                          double jitter01) {
  Kind kind{true, XL_ERROR_NETWORK};
  // The first match wins: a bad range is judged before its status, and an error status before the
  // transfer result. A 2xx that broke off falls through to the transfer result.
  if (o.headersTooLarge) {
    kind = {false, XL_ERROR_BAD_RESPONSE};
  } else if (o.badRange) {
    kind = {true, XL_ERROR_BAD_RESPONSE};
  } else if (o.httpStatus >= 300) {
    kind = ClassifyHttp(o.httpStatus);
  } else if (o.transfer != TransferResult::Ok) {
    kind = ClassifyTransfer(o.transfer);
  }
  RetryDecision d;
  d.errorCode = kind.code;
  d.lowerConnections = o.httpStatus == 429 || o.httpStatus == 503;
  if (!kind.transient)
    return d;
  // failures does not yet count this one: with maxFailures 5, the call with failures 4 gives up.
  if (failures + 1 >= config.maxFailures) {
    if (o.bytesGained > 0 && !MadeProgress(o, config))
      d.errorCode = XL_ERROR_NO_PROGRESS;
    return d;
  }

  d.retry = true;
  auto backoff = config.base;
  // Stopping at cap also keeps the doubling from overflowing at a high count. With base 1 s and
  // cap 30 s, failures 3 gives 8 s; failures 5 reaches 32 s and is cut to 30 s.
  for (int i = 0; i < failures && backoff < config.cap; ++i)
    backoff *= 2;
  backoff = std::min(backoff, config.cap);
  // Full delay scaled into [50 %, 100 %): clients that failed together do not
  // come back together.
  double scaled =
      static_cast<double>(backoff.count()) * (0.5 + 0.5 * std::clamp(jitter01, 0.0, 1.0));
  d.delay = std::chrono::milliseconds(static_cast<std::int64_t>(scaled));
  if (o.retryAfter) {
    // The limit is applied before the change to milliseconds, so a huge header value is cut down
    // first. The server's wish can lengthen the delay, even past cap, but not shorten it.
    auto wanted = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(*o.retryAfter, config.maxRetryAfter));
    d.delay = std::max(d.delay, wanted);
  }
  return d;
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n')) {
    value.remove_suffix(1);
  }
  if (value.empty())
    return std::nullopt;
  std::int64_t seconds = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (ec == std::errc() && p == value.data() + value.size()) {
    if (seconds < 0)
      return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::int64_t> when = ParseHttpDate(value);
  if (!when)
    return std::nullopt;
  // A date already past gives 0 rather than a negative wait.
  return std::chrono::seconds(std::max<std::int64_t>(0, *when - now));
}

}  // namespace kavrin::engine
