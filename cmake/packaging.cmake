# What `cmake --install` puts in place besides the programs and their manual
# pages (man/), and the packages cpack makes of it: a Debian package on
# Linux, a .zip on Windows. The Debian source package (debian/) builds the
# same files; its control file is where the maintainer and the description
# are written, for both packages.
#
# Whoever publishes cpack's packages may name themselves instead in the
# cache variable RECURRENCE_PACKAGE_MAINTAINER ("Name <address>"): the Debian
# package's Maintainer field and the trailer of its changelog.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_control.cmake)

recurrence_debian_control_field(Maintainer debianMaintainer)
recurrence_debian_control_field(Description debianDescription)
set(RECURRENCE_PACKAGE_MAINTAINER "${debianMaintainer}"
    CACHE STRING "Maintainer of the packages, \"Name <address>\": the Debian Maintainer field and changelog")

# debian/changelog and debian/copyright are committed, as dpkg-source needs
# them before anything is built; they must be what CHANGELOG.md and LICENSE
# make, so that a release is written in one place.
recurrence_debian_changelog(${PROJECT_BINARY_DIR}/debian/changelog.expected "${debianMaintainer}")
recurrence_debian_copyright(${PROJECT_BINARY_DIR}/debian/copyright)
foreach(made changelog.expected copyright)
  string(REGEX REPLACE "\\.expected$" "" committed ${made})
  file(READ ${PROJECT_BINARY_DIR}/debian/${made} madeText)
  file(READ ${PROJECT_SOURCE_DIR}/debian/${committed} committedText)
  if(NOT madeText STREQUAL committedText)
    message(FATAL_ERROR "debian/${committed} is not the one CHANGELOG.md and LICENSE make: "
                        "run `cmake -P cmake/update_debian.cmake` and commit it")
  endif()
endforeach()

if(WIN32)
  # The README with the Windows text where Windows differs.
  include(${CMAKE_CURRENT_LIST_DIR}/windows_readme.cmake)
  recurrence_windows_readme(${PROJECT_BINARY_DIR}/README.md)
  install(FILES ${PROJECT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/ins.dat DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The licence and the release notes under the names a reader looks for,
# except in a Debian package, which Debian's policy gives a machine-readable
# copyright file and a Debian changelog compressed with gzip -9n.
if(RECURRENCE_DOCUMENTS STREQUAL "plain")
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
elseif(RECURRENCE_DOCUMENTS STREQUAL "debian")
  recurrence_debian_changelog(${PROJECT_BINARY_DIR}/debian/changelog "${RECURRENCE_PACKAGE_MAINTAINER}")
  find_program(RECURRENCE_GZIP gzip REQUIRED)
  execute_process(COMMAND ${RECURRENCE_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(NOT WIN32)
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
# debian/control's: the summary line, then the long description.
string(FIND "${debianDescription}" "\n" summaryEnd)
string(SUBSTRING "${debianDescription}" 0 ${summaryEnd} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
math(EXPR descriptionAt "${summaryEnd} + 1")
string(SUBSTRING "${debianDescription}" ${descriptionAt} -1 CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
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
