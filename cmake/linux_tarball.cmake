# The target linux_tarball: recurrence-<version>-linux-<processor>.tar.gz in
# the build folder, the three programs in bin/, their manual pages in
# share/man/man1/ and README.md, LICENSE, CHANGELOG.md and the example case
# file in share/doc/recurrence/, for a user who unpacks it anywhere and puts
# bin on PATH. The programs must be linked statically (preset static:
# -static), so that they run on any Linux of their processor, whatever its C
# and C++ libraries; the target refuses a program that names an interpreter.
# Reproducible: the tar script (make_linux_tarball.cmake) fixes the order,
# owners, modes and times (SOURCE_DATE_EPOCH) and gzip leaves out the name
# and time.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "RECURRENCE_LINUX_TARBALL is for Linux builds")
endif()
find_program(RECURRENCE_TAR tar REQUIRED)
find_program(RECURRENCE_GZIP gzip REQUIRED)
set(tarballTop recurrence-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(RECURRENCE_LINUX_TARBALL_FILE ${PROJECT_BINARY_DIR}/${tarballTop}.tar.gz)
add_custom_target(linux_tarball
  COMMAND ${CMAKE_COMMAND}
          -DTOP=${tarballTop}
          -DSTAGING=${PROJECT_BINARY_DIR}/tarball
          -DOUTPUT=${RECURRENCE_LINUX_TARBALL_FILE}
          "-DPROGRAMS=$<JOIN:$<TARGET_FILE:solorun>|$<TARGET_FILE:twinrun>|$<TARGET_FILE:twinrun-check>,|>"
          "-DPAGES=${PROJECT_BINARY_DIR}/man/solorun.1.gz|${PROJECT_BINARY_DIR}/man/twinrun.1.gz|${PROJECT_BINARY_DIR}/man/twinrun-check.1.gz"
          "-DDOCUMENTS=${PROJECT_SOURCE_DIR}/README.md|${PROJECT_SOURCE_DIR}/LICENSE|${PROJECT_SOURCE_DIR}/CHANGELOG.md"
          -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/ins.dat
          -DSTRIP=${CMAKE_STRIP}
          -DREADELF=${CMAKE_READELF}
          -DTAR=${RECURRENCE_TAR}
          -DGZIP=${RECURRENCE_GZIP}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_linux_tarball.cmake
  COMMENT "Packing ${tarballTop}.tar.gz"
  VERBATIM)
add_dependencies(linux_tarball solorun twinrun twinrun-check)
