// Where libxldl.so is looked for, in order: the program's own folder (a build
// folder, or a copy run from anywhere), then the install's private library
// folder. That folder is reached from the program's folder by a path fixed
// at configure time, so an install works under any prefix and DESTDIR.
// The system's library path is never searched: another library of the same
// name there must not stand in for ours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// The install's private library folder relative to the program's folder,
// e.g. "../lib/kavrin".
std::string_view EngineFolderFromProgram();

// Absolute candidate paths of libraryName; none without a program folder.
std::vector<std::string> EngineCandidatePaths(
    const std::string& programDirectory, const std::string& libraryName,
    std::string_view folderFromProgram = EngineFolderFromProgram());

}  // namespace kavrin
