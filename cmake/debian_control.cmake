# recurrence_debian_control_field(<field> <variable>): the value of <field>
# in debian/control, the first paragraph that has it, into <variable>. A
# field of several lines keeps its lines, each without its leading blank,
# and a line " ." becomes an empty line (the Description).
function(recurrence_debian_control_field field variable)
  file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
  if(NOT "\n${control}" MATCHES "\n${field}: *([^\n]*(\n [^\n]*)*)")
    message(FATAL_ERROR "debian/control has no field ${field}")
  endif()
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\n" value "${CMAKE_MATCH_1}")
  string(REPLACE "\n " "\n" value "${value}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()
