# GoogleTest: Debian's build on Linux. No mingw build of it ships, so the
# Windows build compiles it from Debian's sources into its own tree.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(KAVRIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources the Windows build compiles (Debian's googletest package)")
  if(NOT EXISTS ${KAVRIN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${KAVRIN_GTEST_SOURCE_DIR}: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KAVRIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own build names its targets GTest::gtest and so on, as the package does.
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
