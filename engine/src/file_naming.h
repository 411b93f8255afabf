// File names of a download: the name asked for, its free variants
// "name (1).ext", and the partial file and control record beside it. Pure.
// Every name made here fits one path component (NAME_MAX bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrin::engine {

inline constexpr std::string_view kPartSuffix = ".kavrin.part";
inline constexpr std::string_view kControlSuffix = ".kavrin.ctl";
inline constexpr std::string_view kControlTempSuffix = ".kavrin.ctl.tmp";
inline constexpr std::size_t kNameMax = 255;  // bytes in one path component

// A single path component: "/" and control characters become "_", "." and
// ".." become "_". Empty stays empty.
std::string SanitizeFileName(std::string_view name);

// The last path segment of a URL (query and fragment dropped), sanitized;
// "download" when there is none.
std::string DefaultNameFromUrl(std::string_view url);

// index 0: name itself; else "stem (index).ext", the extension being the part
// from the last dot (a leading dot does not start one). A variant that would
// not fit kNameMax loses the end of its stem (whole UTF-8 characters).
std::string CandidateName(std::string_view name, int index);

// The name of a file kept beside name: name + suffix, or, when that does
// not fit kNameMax, a shortened name ending in "~" and a hash of the whole
// name before the suffix, so long names still get their own side files.
std::string SideName(std::string_view name, std::string_view suffix);

}  // namespace kavrin::engine
