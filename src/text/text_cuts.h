// Cutting a piece out of text that came from the web.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// Everything after the last marker that ends before start (default: anywhere),
// always up to the end of the text; the empty text when there is no marker.
std::string TextAfterLast(std::string_view text, std::string_view marker,
                          std::optional<int> start = std::nullopt, bool ignoreCase = false);

// What lies between the first `before` at or after start and the first
// `after` behind it; "#引号" in either marker stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view before, std::string_view after,
                        int start = 1, bool ignoreCase = false);

}  // namespace kavrin
