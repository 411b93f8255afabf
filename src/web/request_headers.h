// The request header block of a page fetch and the header lines that finally
// go on the wire.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavrin {

// extraHeaders (lines joined by CR LF, no final CR LF) followed by CR LF, then
// each default line whose search text is not found anywhere in the block so
// far: User-Agent, Accept, Accept-Encoding, Accept-Language, Content-Type
// (searched as "Content-Type:" with exact case; the others ignore case),
// Cache-Control, and "Cookie: " + *cookies when cookies is non-null and not
// empty. Every line ends with CR LF.
std::string BuildRequestHeaderBlock(const std::string& extraHeaders, const std::string* cookies);

using HeaderLine = std::pair<std::string, std::string>;  // name, value

// The block applied line by line as add-or-replace: a line whose name (any
// case) came before replaces that line's value in place; a line with an empty
// value removes it; empty lines are skipped. nullopt when a line is not a
// header (no colon, an empty name, or blanks or control bytes in the name).
std::optional<std::vector<HeaderLine>> ApplyHeaderBlock(const std::string& block);

}  // namespace kavrin
