// File names of a download: the name asked for, its free variants
// "name (1).ext", and the partial file and control record beside it. Pure.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

inline constexpr std::string_view kPartSuffix = ".kavrin.part";
inline constexpr std::string_view kControlSuffix = ".kavrin.ctl";

// A single path component: "/" and control characters become "_", "." and
// ".." become "_". Empty stays empty.
std::string SanitizeFileName(std::string_view name);

// The last path segment of a URL (query and fragment dropped), sanitized;
// "download" when there is none.
std::string DefaultNameFromUrl(std::string_view url);

// index 0: name itself; else "stem (index).ext", the extension being the part
// from the last dot (a leading dot does not start one).
std::string CandidateName(std::string_view name, int index);

}  // namespace kavrin
