# What `cmake --install` puts in place besides the programs and their manual
# pages (man/), and the packages cpack makes of it: a Debian package on
# Linux, a .zip on Windows.
#
# Whoever publishes the packages names themselves in one place, the cache
# variable RECURRENCE_PACKAGE_MAINTAINER ("Name <address>"): the Debian
# package's Maintainer field and the trailer of its changelog.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)

set(RECURRENCE_PACKAGE_MAINTAINER "recurrence developers <recurrence@example.org>"
    CACHE STRING "Maintainer of the packages, \"Name <address>\": the Debian Maintainer field and changelog")

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/ins.dat DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  # Debian's documents: the licence in a machine-readable copyright file, the
  # release notes as a Debian changelog compressed with gzip -9n.
  string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" RECURRENCE_COPYRIGHT_HOLDERS "${RECURRENCE_COPYRIGHT}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "${RECURRENCE_COPYRIGHT}\n" copyrightAt)
  string(LENGTH "${RECURRENCE_COPYRIGHT}\n" copyrightLength)
  math(EXPR permissionAt "${copyrightAt} + ${copyrightLength}")
  string(SUBSTRING "${licence}" ${permissionAt} -1 permission)
  string(STRIP "${permission}" permission)
  string(REPLACE "\n\n" "\n.\n" permission "${permission}")
  string(REPLACE "\n" "\n " RECURRENCE_LICENSE_PARAGRAPHS " ${permission}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

  recurrence_debian_changelog(${PROJECT_BINARY_DIR}/debian/changelog)
  find_program(RECURRENCE_GZIP gzip REQUIRED)
  execute_process(COMMAND ${RECURRENCE_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # A stripped install (cpack's) drops the sections dh_strip drops as well:
  # the compilers' .comment and the .note.
  foreach(program solorun twinrun twinrun-check)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${program}>\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "recurrence developers")
set(CPACK_PACKAGE_CONTACT "${RECURRENCE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 columns, as Debian's description field wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "solorun runs each case of a case file (ins.dat) once through a second-order
nonlinear recurrence over four real sequences and writes the last terms to
out.dat and to standard output. twinrun, its verification program, runs each
case through two independent instances, writes both results and reports
whether they agree.

Every operation is rounded to the 64-bit-significand extended format (the
x87 80-bit format) and every stored value to binary64, so that the results
are the same to the last bit on every platform.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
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
