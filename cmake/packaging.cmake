# What `cmake --install` puts in place besides the programs, and the packages
# cpack makes of it: a Debian package on Linux, a .zip on Windows.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/ins.dat DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME recurrence)
set(CPACK_PACKAGE_VENDOR "recurrence developers")
set(CPACK_PACKAGE_CONTACT "recurrence developers <recurrence@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION} (solorun, twinrun)")
set(CPACK_PACKAGE_DESCRIPTION
    "solorun runs each case of ins.dat once and writes its results to out.dat and standard output; twinrun runs each case through two independent instances and reports whether they agree.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The run-time libraries, as dpkg-shlibdeps (package dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
