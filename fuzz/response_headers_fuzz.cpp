// The page fetcher's reading of raw response headers: the status text and
// the redirect target are cut from the places promised, the header text
// keeps its length and differs only in the letter case of "Set-Cookie", and
// the per-line callback runs once a line.
//
// Input: the raw header text.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "text/text_rules.h"
#include "web/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  const ResponseHeaderInfo info = ReadResponseHeaders(raw, [&] { ++lines; });

  FUZZ_CHECK(info.headers.size() == raw.size());
  FUZZ_CHECK(SameText(info.headers, raw, true));

  // Lines end at CR LF; the last one may not. They are read from the header
  // text, after the re-spelling of "Set-Cookie".
  const std::string& text = info.headers;
  std::vector<std::string_view> headerLines;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find("\r\n", begin);
    headerLines.push_back(std::string_view(text).substr(
        begin, end == std::string::npos ? std::string::npos : end - begin));
    begin = end == std::string::npos ? text.size() : end + 2;
  }
  FUZZ_CHECK(lines == headerLines.size());

  const std::size_t statusEnd = raw.size() >= 10 ? raw.find("\r\n", 9) : std::string::npos;
  if (statusEnd == std::string::npos) {
    FUZZ_CHECK(info.statusText.empty());
  } else {
    FUZZ_CHECK(info.statusText == raw.substr(9, statusEnd - 9));
  }

  std::optional<std::string_view> location;
  bool anyCookie = false;
  for (std::string_view line : headerLines) {
    if (line.size() >= 10 && SameText(line.substr(0, 10), "Location: ", true))
      location = line.substr(10);
    anyCookie = anyCookie || FindText(line, "set-cookie", 1, true) != -1;
  }
  FUZZ_CHECK(location.has_value() == info.location.has_value());
  if (location)
    FUZZ_CHECK(*location == *info.location);
  if (!anyCookie)
    FUZZ_CHECK(info.newCookies.empty());
  return 0;
}
