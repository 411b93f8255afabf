// The platform-free steps of a page fetch, shared by the transport twins
// (page_fetcher_curl.cpp, page_fetcher_winhttp.cpp): reporting a failed step,
// and everything after the response headers and body are in hand.
#pragma once

#include <string>

#include "text/code_page.h"
#include "web/page_fetcher.h"

namespace kavrin {

// Lets pending window messages run, when the caller supplied a way to.
void PumpMessages(const FetchOptions& options);

// The numbered text of the failed step into statusText, then (except for the
// steps that abandon at once) one turn of the window's messages. Returns the
// empty page text.
std::string ReportFailure(const FetchOptions& options, FetchFailure step);

// From the raw headers of the final response (status line first, each line
// ended by CR LF) and its body: responseHeaders, statusText, location,
// newCookies and the cookie merge, responseBody, the page text up to its first
// zero byte, re-decoded when a meta tag near its start names another charset.
std::string FinishFetch(const FetchOptions& options, const std::string& rawHeaders,
                        const Bytes& body);

}  // namespace kavrin
