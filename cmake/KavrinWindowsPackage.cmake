# The Windows packages, made into the build folder from one staged copy of
# the programs, stripped of their debug information: the installer
# KAVRIN_WINDOWS_INSTALLER (NSIS, see data/windows/kavrin.nsi) and the
# portable zip KAVRIN_WINDOWS_ZIP, whose programs run from wherever it is
# unpacked. Both are part of the default
# build of the 64-bit Windows build; the 32-bit one is compiled only.
# Included at the end of the top-level CMakeLists.txt, when every program's
# target is known.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
find_program(KAVRIN_MAKENSIS makensis REQUIRED)
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip for the Windows programs: install the mingw-w64 binutils")
endif()

set(kavrin_package_name kavrin-${PROJECT_VERSION}-x86_64)
set(KAVRIN_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/${kavrin_package_name}-setup.exe)
set(KAVRIN_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${kavrin_package_name}.zip)

# The programs this build makes; the installer holds what there is.
set(KAVRIN_WINDOWS_PROGRAMS)
set(kavrin_program_files)
set(kavrin_staged_files)
set(kavrin_nsis_defines)
foreach(program kavrin kavrin-get xldl)
  if(TARGET ${program})
    list(APPEND KAVRIN_WINDOWS_PROGRAMS ${program})
    list(APPEND kavrin_program_files $<TARGET_FILE:${program}>)
    list(APPEND kavrin_staged_files ${CMAKE_BINARY_DIR}/package/${kavrin_package_name}/$<TARGET_FILE_NAME:${program}>)
    string(TOUPPER "WITH_${program}" define)
    string(REPLACE "-" "_" define ${define})
    list(APPEND kavrin_nsis_defines -D${define})
  endif()
endforeach()

# The folder both packages are made from, as it is installed or unpacked.
set(kavrin_stage_root ${CMAKE_BINARY_DIR}/package)
set(kavrin_stage ${kavrin_stage_root}/${kavrin_package_name})
set(kavrin_stage_stamp ${kavrin_stage_root}/${kavrin_package_name}.stamp)
set(kavrin_stage_programs)
if(kavrin_program_files)
  set(kavrin_stage_programs
    COMMAND ${CMAKE_COMMAND} -E copy ${kavrin_program_files} ${kavrin_stage}
    COMMAND ${CMAKE_STRIP} ${kavrin_staged_files})
endif()
add_custom_command(OUTPUT ${kavrin_stage_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kavrin_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kavrin_stage}
  ${kavrin_stage_programs}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/copyright ${kavrin_stage}/copyright.txt
  COMMAND ${CMAKE_COMMAND} -E touch ${kavrin_stage_stamp}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/copyright ${KAVRIN_WINDOWS_PROGRAMS}
  COMMENT "Staging the Windows programs for their packages"
  VERBATIM)

set(kavrin_nsi ${PROJECT_SOURCE_DIR}/data/windows/kavrin.nsi)
set(kavrin_makensis_flags -V2 -INPUTCHARSET UTF8)
if(KAVRIN_WERROR)
  list(APPEND kavrin_makensis_flags -WX)
endif()
add_custom_command(OUTPUT ${KAVRIN_WINDOWS_INSTALLER}
  COMMAND ${KAVRIN_MAKENSIS} ${kavrin_makensis_flags}
          -DKAVRIN_VERSION=${PROJECT_VERSION}
          -DKAVRIN_STAGE_DIR=${kavrin_stage}
          -DOUTFILE=${KAVRIN_WINDOWS_INSTALLER}
          ${kavrin_nsis_defines}
          ${kavrin_nsi}
  DEPENDS ${kavrin_nsi} ${kavrin_stage_stamp}
  COMMENT "Making the installer ${kavrin_package_name}-setup.exe"
  VERBATIM)

add_custom_command(OUTPUT ${KAVRIN_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KAVRIN_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${kavrin_stage_root}
          ${CMAKE_COMMAND} -E tar cf ${KAVRIN_WINDOWS_ZIP} --format=zip ${kavrin_package_name}
  DEPENDS ${kavrin_stage_stamp}
  COMMENT "Making the portable ${kavrin_package_name}.zip"
  VERBATIM)

add_custom_target(kavrin_windows_packages ALL
  DEPENDS ${KAVRIN_WINDOWS_INSTALLER} ${KAVRIN_WINDOWS_ZIP})
