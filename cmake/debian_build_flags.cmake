# RECURRENCE_DEBIAN_BUILD_FLAGS=ON (preset package): the compiler and linker
# flags of a Debian package build, as dpkg-buildflags gives them with every
# hardening feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all unless the
# environment says otherwise): stack protector, _FORTIFY_SOURCE, full RELRO
# and immediate binding. They come before the build type's flags, so a
# Release build keeps its -O3; and before the project's own options, so
# -ffp-contract=off -fno-fast-math still have the last word. A flag that
# could change a rounding stops the configuration all the same.
option(RECURRENCE_DEBIAN_BUILD_FLAGS "Build with the flags of a Debian package build (dpkg-buildflags, hardening on)" OFF)
if(NOT RECURRENCE_DEBIAN_BUILD_FLAGS)
  return()
endif()

find_program(RECURRENCE_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source folder, which -ffile-prefix-map then maps to ".".
  execute_process(COMMAND ${RECURRENCE_DPKG_BUILDFLAGS} --get ${kind} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The build folder maps to one name whatever its path (build/package for the
# preset, obj-<triplet> for debian/rules), so that the debug information and
# with it the programs' build IDs are the same from either build.
set(debian_compile_flags "${debian_CPPFLAGS} ${debian_CXXFLAGS} -ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
if(debian_compile_flags MATCHES "(-Ofast|fast-math|-funsafe-math|-fassociative-math|-freciprocal-math|-ffinite-math|-ffp-contract|-fexcess-precision)")
  message(FATAL_ERROR "dpkg-buildflags gives ${CMAKE_MATCH_1}, which may change results: unset it")
endif()
string(APPEND CMAKE_CXX_FLAGS " ${debian_compile_flags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
message(STATUS "Debian build flags: ${debian_compile_flags} / ${debian_LDFLAGS}")
