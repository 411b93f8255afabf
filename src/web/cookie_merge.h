// Folding the cookies a response set into the cookie string a caller keeps
// between requests. A pure text operation over code page 936 strings.
#pragma once

#include <string>

namespace kavrin {

// Blanks, ";" and "=" are found character by character (a byte of 0x80 or
// more takes the byte behind it along), as every text rule walks.
// Both strings lose their blanks (ASCII and full-width space) in place. With
// an empty incoming, existing comes back as it is then. Otherwise each
// incoming name=value replaces the value of the first equal name (exact case)
// or is appended, and existing is rebuilt as "name=value;" pairs, dropping
// pairs with an empty name, an empty value or the value "deleted".
// Returns a copy of the new existing.
std::string MergeCookies(std::string& existing, std::string& incoming);

}  // namespace kavrin
