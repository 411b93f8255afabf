# cmake --install: the two programs in bin, the engine in the install's
# private library folder (not on the system's library path; the programs
# find it from their own folder, see src/download/engine_location.h).
# Works under any prefix and with DESTDIR.
install(TARGETS kavrin kavrin-get RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS xldl LIBRARY DESTINATION ${KAVRIN_INSTALL_ENGINEDIR} NAMELINK_SKIP)
