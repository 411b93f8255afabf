# Shared part of the mingw-w64 toolchain files; KAVRIN_MINGW_TARGET names the
# target triple. The posix thread model gives std::thread and std::mutex;
# the static runtime leaves no compiler DLL to ship beside the programs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KAVRIN_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRIN_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRIN_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVRIN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests are listed when ctest runs, not while building: a build needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
