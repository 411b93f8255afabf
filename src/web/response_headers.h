// Reading the raw header text of a response: status text, cookies set,
// redirect target.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kavrin {

struct ResponseHeaderInfo {
  std::string headers;                  // the raw text with every "Set-Cookie" (any case) so spelt
  std::string statusText;               // from position 10 up to the first CR LF at or after it
  std::string newCookies;               // name=value of each Set-Cookie line, joined by "; "
  std::optional<std::string> location;  // rest of the last "Location: " line
};

// raw: status line first, each line ended by CR LF. afterEachLine runs after
// every line (the fetcher lets window messages run there).
ResponseHeaderInfo ReadResponseHeaders(const std::string& raw,
                                       const std::function<void()>& afterEachLine = {});

}  // namespace kavrin
