// HTTP dates (the three forms HTTP/1.1 names: "Sun, 06 Nov 1994 08:49:37
// GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"), as
// seconds since 1970. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrin::engine {

std::optional<std::int64_t> ParseHttpDate(std::string_view text);

}  // namespace kavrin::engine
