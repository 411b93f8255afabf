// Where the engine library is looked for. On Linux, libxldl.so in the
// program's own folder (a build folder, or a copy run from anywhere), then in
// the install's private library folder, reached from the program's folder by
// a path fixed at configure time, so an install works under any prefix and
// DESTDIR (engine_location_posix.cpp). On Windows, xldl.dll beside the
// program only, as the installer puts it (engine_location_win.cpp).
// The system's library search path is never used: another library of the
// same name there must not stand in for ours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// "libxldl.so", or "xldl.dll" on Windows.
std::string_view EngineLibraryName();

// The folder of the running program's file, without a trailing separator;
// empty when unknown. UTF-8 on Windows, the file system's bytes elsewhere.
std::string OwnProgramFolder();

// The install's private library folder relative to the program's folder,
// e.g. "../lib/kavrin".
std::string_view EngineFolderFromProgram();

// Absolute candidate paths of libraryName; none without a program folder
// (and, on Windows, none for a folder that is not absolute).
std::vector<std::string> EngineCandidatePaths(
    const std::string& programDirectory, const std::string& libraryName,
    std::string_view folderFromProgram = EngineFolderFromProgram());

}  // namespace kavrin
