// The engine calls through the engine library (libxldl.so, xldl.dll on
// Windows) opened by absolute path from the places engine_location.h names;
// each function looked up at its first call and kept. The one loader of the
// window and of kavrin-get.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine_client/engine_calls.h"

namespace kavrin {

// Called when the library or a function is missing; must not return
// (the program shows an error box naming both and exits with -1).
using EngineLoadFailure =
    std::function<void(const std::string& library, const std::string& function)>;

std::unique_ptr<EngineCalls> MakeEngineLoader(std::string programDirectory,
                                              EngineLoadFailure onFailure);

// The same for another library file name (tests use a name that exists
// nowhere). The library stays loaded until the returned object is destroyed.
std::unique_ptr<EngineCalls> MakeEngineLoaderFor(std::string libraryName,
                                                 std::string programDirectory,
                                                 EngineLoadFailure onFailure);

// Loads the library and looks up all seven functions now, for a caller that
// would rather refuse to start than stop half-way: null with `error` saying
// what is missing (the loader's own words) when any is.
std::unique_ptr<EngineCalls> LoadEngineNow(std::string programDirectory, std::string& error);

}  // namespace kavrin
