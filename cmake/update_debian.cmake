# cmake -P cmake/update_debian.cmake: writes debian/changelog and
# debian/copyright anew from CHANGELOG.md and LICENSE (the maintainer is
# debian/control's), as a release or a change of the licence needs. The
# configuration stops while either differs from what it makes.
get_filename_component(PROJECT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
file(READ ${PROJECT_SOURCE_DIR}/CMakeLists.txt top)
if(NOT top MATCHES "project\\(([A-Za-z0-9_-]+) VERSION ([0-9.]+)")
  message(FATAL_ERROR "CMakeLists.txt: no project(NAME VERSION ...)")
endif()
set(PROJECT_NAME ${CMAKE_MATCH_1})
set(PROJECT_VERSION ${CMAKE_MATCH_2})
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RECURRENCE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_control.cmake)
recurrence_debian_control_field(Maintainer maintainer)
recurrence_debian_changelog(${PROJECT_SOURCE_DIR}/debian/changelog "${maintainer}")
recurrence_debian_copyright(${PROJECT_SOURCE_DIR}/debian/copyright)
message(STATUS "debian/changelog and debian/copyright written for ${PROJECT_NAME} ${PROJECT_VERSION}")
