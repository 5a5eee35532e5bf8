# The header x87_places.h from the object of kernel/x87_places.cpp: its
# "#define X87_..." lines, the places of the x87 kernel at the compiler's
# offsets. Written only when it changes, so that a rebuild of the object
# with the same layout compiles nothing again.
# Usage: cmake -DOBJECT=<x87_places object> -DHEADER=<x87_places.h> -P x87_places.cmake
# A line may follow other printable bytes of the object (a function's first
# instructions): each is taken from its "#define" on.
file(STRINGS "${OBJECT}" found REGEX "#define X87_")
set(lines "")
foreach(line IN LISTS found)
  string(REGEX REPLACE "^.*(#define X87_)" "\\1" line "${line}")
  list(APPEND lines "${line}")
endforeach()
list(JOIN lines "\n" body)
file(WRITE "${HEADER}.new"
  "#pragma once\n// Made by cmake/x87_places.cmake from the object of kernel/x87_places.cpp: do not edit.\n${body}\n")
file(COPY_FILE "${HEADER}.new" "${HEADER}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.new")
