# The header x87_places.h from the object of kernel/x87_places.cpp: its
# "#define X87_..." lines, the places of the x87 kernel at the compiler's
# offsets. Written only when it changes, so that a rebuild of the object
# with the same layout compiles nothing again.
# Usage: cmake -DOBJECT=<x87_places object> -DHEADER=<x87_places.h> -P x87_places.cmake
file(STRINGS "${OBJECT}" lines REGEX "^#define X87_")
list(JOIN lines "\n" body)
file(WRITE "${HEADER}.new"
  "#pragma once\n// Made by cmake/x87_places.cmake from the object of kernel/x87_places.cpp: do not edit.\n${body}\n")
file(COPY_FILE "${HEADER}.new" "${HEADER}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.new")
