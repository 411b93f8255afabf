// Where the program lives, and the default save folder derived from it.
#pragma once

#include <QString>

#include <string>

namespace kavrin {

// Directory of /proc/self/exe without a trailing "/"; the empty text for a
// program in the root directory.
QString ProgramDirectory();

// Whether the user may create files in directory (the empty text is "/").
bool DirectoryWritable(const QString& directory);

// The default save folder for a program in programDirectory as a code page
// 936 text: beside the program; when the program directory is not writable,
// under the XDG download directory, or under the home folder when code page
// 936 cannot hold the download directory's path.
std::string DefaultSaveFolderOf(const QString& programDirectory);

}  // namespace kavrin
