# One target carries the compiler flags of all project code; third-party
# headers come in as SYSTEM includes so their warnings stay theirs.
option(KAVRIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The fuzz build: clang only; the core libraries get libFuzzer's coverage
# hooks and both sanitizers, and only they and the fuzz targets are built.
option(KAVRIN_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
# Off by default: a newer compiler's new warning must never break a user's
# or a packager's build. scripts/test (and so CI) turns it on.
option(KAVRIN_WERROR "Treat compiler warnings as errors" OFF)

add_library(kavrin_flags INTERFACE)
target_compile_options(kavrin_flags INTERFACE -Wall -Wextra -Wpedantic)
if(KAVRIN_WERROR)
  target_compile_options(kavrin_flags INTERFACE -Werror)
endif()
if(WIN32)
  # Wide calls throughout, no min/max macros, winsock2.h without the old
  # winsock.h in its way; the API of Windows 10.
  target_compile_definitions(kavrin_flags INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                             _WIN32_WINNT=0x0A00)
endif()
if(KAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KAVRIN_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  target_compile_options(kavrin_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(KAVRIN_SANITIZE OR KAVRIN_FUZZ)
  set(_kavrin_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(kavrin_flags INTERFACE ${_kavrin_san})
  target_link_options(kavrin_flags INTERFACE ${_kavrin_san})
  target_compile_definitions(kavrin_flags INTERFACE KAVRIN_SANITIZE=1)
endif()
