// The file name a link saves under when no name is given.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::cli {

// The last path segment, without query or fragment, percent-decoded;
// "index.html" when that is empty, "." or "..". A decoded '/' or NUL becomes
// '_' so that the name never leaves the save folder.
std::string DecodedNameFromUrl(std::string_view url);

}  // namespace kavrin::cli
