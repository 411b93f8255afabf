// Where the program lives, and the default save folder derived from it.
#pragma once

#include <string>

namespace kavrin {

// Directory of the program's own file without a trailing backslash:
// D:\Tools for D:\Tools\kavrin.exe, D: for a program in the root of D.
std::wstring ProgramDirectory();

// Whether the user may create files in directory.
bool DirectoryWritable(const std::wstring& directory);

// The default save folder as a code page 936 text: "\下载目录" beside the
// program; when the program directory is not writable (an install for all
// users), in the user's download folder, or in the profile folder when code
// page 936 cannot hold the download folder's path.
std::string DefaultSaveFolderOf(const std::wstring& programDirectory);

}  // namespace kavrin
