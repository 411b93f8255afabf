// Where a match's text lies in the code page 936 subject, from the match's
// place as a regex engine reports it (UTF-16 code units). Shared by both
// regular-expression twins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavrin {

// 0-based byte offset of text in subject, searched (FindText, ignoring ASCII
// case when ignoreCase) from the character at UTF-16 index firstIndex; the
// offset of that character itself when text is empty; -2 when not found.
std::int32_t MatchByteOffset(const std::string& subject, const std::string& text,
                             std::size_t firstIndex, bool ignoreCase);

}  // namespace kavrin
