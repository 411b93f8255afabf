// Searches and cuts over code page 936 texts.
//
// Positions and lengths count bytes, positions from 1; a search that finds
// nothing gives -1. Searches walk the text character by character: a byte of
// 0x80 or more followed by a non-zero byte starts a two-byte character, so a
// match is never tried on the second byte of one. With ignoreCase only the
// ASCII letters compare without regard to case, every other byte exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// Whole texts equal under the case rule.
bool SameText(std::string_view a, std::string_view b, bool ignoreCase);

// First occurrence of sought at or after start; an empty sought is found at 1
// whenever the searched range is not empty.
int FindText(std::string_view text, std::string_view sought, int start = 1,
             bool ignoreCase = false);

// Last occurrence that ends before start (default: the whole text).
// Overlapping occurrences count.
int FindLastText(std::string_view text, std::string_view sought,
                 std::optional<int> start = std::nullopt, bool ignoreCase = false);

// count bytes from start, or as many as remain; may split a two-byte character.
std::string MidText(std::string_view text, int start, int count);

// The last count bytes; the whole text when count is its length or more.
std::string RightText(std::string_view text, int count);

// Each "#引号" (23 D2 FD BA C5) becomes one double quote.
std::string ReplaceQuoteMarks(std::string_view text);

// Blanks are the ASCII space and the full-width space (A1 A1), found
// character by character so that A1 A1 straddling two characters is no blank.
std::string RemoveBlanks(std::string_view text);
std::string TrimBlanks(std::string_view text);

}  // namespace kavrin
