# Cross build for 64-bit Windows:
#   cmake -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
# Programs and tests run under Wine, each build folder in its own prefix
# (scripts/wine-run), so ctest works unchanged.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KAVRIN_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
