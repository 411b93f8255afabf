# Cross build for 32-bit Windows, compile only: this machine kind refuses
# 32-bit executables, so nothing built here can run (no emulator is set).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KAVRIN_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
