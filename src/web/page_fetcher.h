// FetchWebPage: one HTTP or HTTPS request on the caller's thread (libcurl,
// one easy handle per call, nothing kept between calls) returning the body as
// program text (code page 936).
//
// Every request carries the default header lines the caller has not given
// (User-Agent, Accept, Accept-Encoding, Accept-Language, Content-Type,
// Cache-Control, and Cookie when cookies are supplied); libcurl adds none of
// its own beyond Host and Content-Length, and never decompresses. Only http
// and https, on the first request and on every redirect; certificates are
// always verified. Time-outs: t = timeoutSeconds * 1000 ms (30,000 when 0 or
// less, at most INT32_MAX) for resolving plus connecting, and as the longest
// wait for any data once connected.
//
// Failures never throw: statusText gets a numbered text ("700 ..." to
// "713 ...", code page 936) and the result is empty. A body read that breaks
// off still delivers the page read so far with the response's status text.
// Outputs are written only when the call gets to the step that fills them;
// otherwise the caller's variables keep what they held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "text/code_page.h"

namespace kavrin {

struct FetchOptions {
  std::int32_t verb = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, any other GET
  std::string body;       // sent as is for GET, POST and PUT; a HEAD carries none
  // Supplied when non-null (even empty): sent in a Cookie line when not empty,
  // and on return the merge of itself with the cookies the response set.
  std::string* cookies = nullptr;
  std::string* newCookies = nullptr;         // out: "a=1; b=2" of this response's Set-Cookie lines
  std::string extraHeaders;                  // "Name: value" lines joined by CR LF
  std::string* responseHeaders = nullptr;    // out: raw headers of the final response
  std::int32_t noRedirect = 0;               // non-zero: redirects are not followed
  std::string userName, password;            // Basic, used only when both are given
  std::string proxy;                         // host:port; empty: direct
  std::string proxyUserName, proxyPassword;  // Basic, used only when both are given
  std::int32_t timeoutSeconds = 0;
  std::string* location = nullptr;    // out: target of the last "Location: " line
  std::string* statusText = nullptr;  // out: "200 OK", or the numbered error text
  Bytes* responseBody = nullptr;      // out: the body exactly as received
  // Lets pending window messages run at the fixed points of a fetch (after
  // each response header line, after the charset step, while finishing).
  std::function<void()> pumpMessages;
  // PEM file of the certificate authorities to trust instead of the system's
  // store; empty: the system's store. Verification is never turned off.
  std::string caFile;
};

std::string FetchWebPage(const std::string& url, const FetchOptions& options = {});

// The time-out t in milliseconds: timeoutSeconds * 1000, 30,000 when 0 or
// less, held at INT32_MAX when larger.
std::int32_t FetchTimeoutMs(std::int32_t timeoutSeconds);

// The steps of a fetch that can fail, each valued by the number of its
// error text.
enum class FetchFailure {
  kPlatform = 700,
  kUrl = 701,
  kSession = 702,
  kConnection = 703,
  kRequest = 704,
  kTimeouts = 705,
  kServerCredentials = 706,
  kProxyCredentials = 707,
  kCookieOption = 708,
  kRedirectOption = 709,
  kHeaders = 710,
  kSend = 711,
  kReceive = 712,
  kRead = 713,
};

// Whether a failure of the step closes the handles at once, without letting
// pending window messages run while finishing.
constexpr bool AbandonsWithoutPausing(FetchFailure step) {
  switch (step) {
    case FetchFailure::kPlatform:
    case FetchFailure::kServerCredentials:
    case FetchFailure::kProxyCredentials:
    case FetchFailure::kCookieOption:
    case FetchFailure::kRedirectOption:
      return true;
    case FetchFailure::kUrl:
    case FetchFailure::kSession:
    case FetchFailure::kConnection:
    case FetchFailure::kRequest:
    case FetchFailure::kTimeouts:
    case FetchFailure::kHeaders:
    case FetchFailure::kSend:
    case FetchFailure::kReceive:
    case FetchFailure::kRead:
      break;
  }
  return false;
}

// The numbered error text for 700..713 (code page 936); empty otherwise.
std::string FetchErrorText(int number);

}  // namespace kavrin
