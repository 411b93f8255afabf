// The stand-in engine libraries built beside the loader tests
// (fake_xldl_lib.cpp): 1 in "beside" (a program directory), 2 in "system"
// (on the test program's library search path), 3 in "partial" (no
// XL_StopTask), 4 in "installed" (copied into an install's layout by the
// tests).
#pragma once

#include <string>

#include "engine_client/engine_location.h"

namespace kavrin::test {

inline const std::string kFakes = KAVRIN_FAKE_XLDL_DIR;
inline const std::string kLibrary(EngineLibraryName());
constexpr int kBesideVariant = 1;
constexpr int kPartialVariant = 3;
constexpr int kInstalledVariant = 4;

}  // namespace kavrin::test
