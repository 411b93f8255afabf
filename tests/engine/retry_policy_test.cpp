/*
 * Checks how the outcome of one transfer attempt becomes a retry decision, a delay and an error
 * code. Outcomes are built by hand, from an HTTP status or from a CURLcode run through
 * ClassifyCurlResult, then given to DecideRetry with the number of earlier failures, a config and
 * a jitter value. Jitter and the current time are passed in as arguments, so exact delays can be
 * expected without sleeping or touching the network. The tests share no state and can run in any
 * order.
 */
#include "retry_policy.h"

#include "curl_results.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct DecisionCase {
  const char* what;
  AttemptOutcome outcome;
  bool retry;
  std::int32_t code;
  bool lower;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecisionCase; otherwise a failing case prints as raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) {
  *os << c.what;
}

class RetryDecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(RetryDecisionTable, ClassifiesFaults) {
  const auto& c = GetParam();
  // With no earlier failures the retry flag reflects the kind of fault, not the failure limit. The
  // jitter only affects the delay, which the table does not check.
  auto d = DecideRetry(c.outcome, 0, RetryConfig{}, 0.5);
  EXPECT_EQ(d.retry, c.retry) << c.what;
  EXPECT_EQ(d.errorCode, c.code) << c.what;
  EXPECT_EQ(d.lowerConnections, c.lower) << c.what;
}

AttemptOutcome Http(long status) {
  // An HTTP error is a transfer that itself went well, so the decision has to come from the status
  // alone.
  return {TransferResult::Ok, status, false, {}};
}
// Through the libcurl transport's classification, so its table is covered too.
AttemptOutcome Curl(CURLcode code) {
  return {ClassifyCurlResult(code), 0, false, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryDecisionTable,
    ::testing::Values(
        DecisionCase{"404", Http(404), false, XL_ERROR_NOT_FOUND, false},
        DecisionCase{"410", Http(410), false, XL_ERROR_NOT_FOUND, false},
        DecisionCase{"403", Http(403), false, XL_ERROR_FORBIDDEN, false},
        DecisionCase{"401", Http(401), false, XL_ERROR_UNAUTHORIZED, false},
        DecisionCase{"400", Http(400), false, XL_ERROR_HTTP_STATUS, false},
        DecisionCase{"304 without body", Http(304), false, XL_ERROR_HTTP_STATUS, false},
        DecisionCase{"500", Http(500), true, XL_ERROR_SERVER, false},
        DecisionCase{"503", Http(503), true, XL_ERROR_SERVER, true},
        DecisionCase{"429", Http(429), true, XL_ERROR_SERVER, true},
        DecisionCase{"reset", Curl(CURLE_RECV_ERROR), true, XL_ERROR_NETWORK, false},
        DecisionCase{"early close", Curl(CURLE_PARTIAL_FILE), true, XL_ERROR_NETWORK, false},
        DecisionCase{"refused", Curl(CURLE_COULDNT_CONNECT), true, XL_ERROR_NETWORK, false},
        DecisionCase{"stall", Curl(CURLE_OPERATION_TIMEDOUT), true, XL_ERROR_TIMEOUT, false},
        DecisionCase{"scheme", Curl(CURLE_UNSUPPORTED_PROTOCOL), false, XL_ERROR_UNSUPPORTED_SCHEME,
                     false},
        DecisionCase{"certificate", Curl(CURLE_PEER_FAILED_VERIFICATION), false, XL_ERROR_TLS,
                     false},
        DecisionCase{"redirect loop", Curl(CURLE_TOO_MANY_REDIRECTS), false,
                     XL_ERROR_TOO_MANY_REDIRECTS, false},
        DecisionCase{"ftp 550", Curl(CURLE_REMOTE_FILE_NOT_FOUND), false, XL_ERROR_NOT_FOUND,
                     false},
        DecisionCase{"bad range",
                     {ClassifyCurlResult(CURLE_WRITE_ERROR), 206, true, {}},
                     true,
                     XL_ERROR_BAD_RESPONSE,
                     false}));

TEST(RetryDelay, GrowsExponentiallyWithJitterUpToTheCap) {
  RetryConfig config;  // 1 s base, 30 s cap
  AttemptOutcome o = Curl(CURLE_RECV_ERROR);
  // The delay is base x 2^failures x (0.5 + jitter / 2): with 3 failures and jitter 0.5, 8000 ms x
  // 0.75 = 6000. Fractions are cut off, so 999.5 gives 999.
  EXPECT_EQ(DecideRetry(o, 0, config, 0.0).delay, milliseconds(500));
  EXPECT_EQ(DecideRetry(o, 0, config, 0.999).delay, milliseconds(999));
  EXPECT_EQ(DecideRetry(o, 3, config, 0.0).delay, milliseconds(4000));
  EXPECT_EQ(DecideRetry(o, 3, config, 0.5).delay, milliseconds(6000));
  // The cap applies before the jitter: 256 s becomes 30 s, then x 0.9995 gives 29985 ms.
  EXPECT_EQ(DecideRetry(o, 8, config, 0.999).delay, milliseconds(29985));  // capped at 30 s
}

TEST(RetryDelay, RetryAfterIsHonouredWithinItsCap) {
  RetryConfig config;
  AttemptOutcome o = Http(503);
  o.retryAfter = seconds(7);
  // Backoff alone would give 500 ms here, so the server's longer wait wins and is not scaled by
  // the jitter.
  EXPECT_EQ(DecideRetry(o, 0, config, 0.0).delay, milliseconds(7000));
  o.retryAfter = seconds(0);
  EXPECT_EQ(DecideRetry(o, 0, config, 0.0).delay, milliseconds(500));  // backoff still applies
  o.retryAfter = seconds(100000);
  EXPECT_EQ(DecideRetry(o, 0, config, 0.0).delay, config.maxRetryAfter);
}

TEST(RetryDelay, GivesUpAfterTooManyFailures) {
  RetryConfig config;
  config.maxFailures = 3;
  AttemptOutcome o = Curl(CURLE_RECV_ERROR);
  // The second argument counts failures before this one: with a limit of 3, passing 1 means the
  // second failure and passing 2 the third, which is the last.
  EXPECT_TRUE(DecideRetry(o, 1, config, 0.0).retry);
  auto last = DecideRetry(o, 2, config, 0.0);
  EXPECT_FALSE(last.retry);
  EXPECT_EQ(last.errorCode, XL_ERROR_NETWORK);
}

// Only attempts that keep enough reset the count; giving up after attempts
// that each kept a little says so with its own code.
TEST(RetryProgress, TooLittleKeptIsNoProgressAndSaysSoAtTheEnd) {
  RetryConfig config;
  config.maxFailures = 3;
  AttemptOutcome o = Curl(CURLE_PARTIAL_FILE);
  // One byte short of the threshold; the check further down with exactly minProgressBytes shows
  // that the limit itself counts as progress.
  o.bytesGained = config.minProgressBytes - 1;
  EXPECT_FALSE(MadeProgress(o, config));
  EXPECT_TRUE(DecideRetry(o, 1, config, 0.0).retry);
  auto last = DecideRetry(o, 2, config, 0.0);
  EXPECT_FALSE(last.retry);
  EXPECT_EQ(last.errorCode, XL_ERROR_NO_PROGRESS);

  o.bytesGained = config.minProgressBytes;
  EXPECT_TRUE(MadeProgress(o, config));
  o.bytesGained = 0;  // nothing at all: the failure speaks for itself
  EXPECT_EQ(DecideRetry(o, 2, config, 0.0).errorCode, XL_ERROR_NETWORK);
}

TEST(RetryProgress, AHeaderBlockTooLargeIsABadResponseNotRetried) {
  AttemptOutcome o = Curl(CURLE_WRITE_ERROR);
  // The same curl code is retried in the table's "bad range" row; this flag alone makes the
  // failure final at the first attempt.
  o.headersTooLarge = true;
  auto d = DecideRetry(o, 0, RetryConfig{}, 0.0);
  EXPECT_FALSE(d.retry);
  EXPECT_EQ(d.errorCode, XL_ERROR_BAD_RESPONSE);
}

TEST(RetryAfter, ParsesSecondsAndDates) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  EXPECT_EQ(ParseRetryAfter("120", now), seconds(120));
  EXPECT_EQ(ParseRetryAfter("  7 \r\n", now), seconds(7));
  EXPECT_EQ(ParseRetryAfter("Wed, 21 Oct 2015 07:28:30 GMT", now), seconds(30));
  // A date in the past gives a present value of zero, unlike the unparsable inputs below, which
  // give no value at all.
  EXPECT_EQ(ParseRetryAfter("Wed, 21 Oct 2015 07:00:00 GMT", now), seconds(0));  // past
  EXPECT_FALSE(ParseRetryAfter("", now));
  EXPECT_FALSE(ParseRetryAfter("-5", now));
  EXPECT_FALSE(ParseRetryAfter("soon", now));
}

}  // namespace
}  // namespace kavrin::engine
