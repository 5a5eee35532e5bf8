# recurrence_debian_copyright(<output>): writes the Debian copyright file of
# the package to <output>, in the machine-readable format: the holders of
# LICENSE's copyright line (RECURRENCE_COPYRIGHT) and its permission text.
function(recurrence_debian_copyright output)
  string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" RECURRENCE_COPYRIGHT_HOLDERS "${RECURRENCE_COPYRIGHT}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "${RECURRENCE_COPYRIGHT}\n" copyrightAt)
  string(LENGTH "${RECURRENCE_COPYRIGHT}\n" copyrightLength)
  math(EXPR permissionAt "${copyrightAt} + ${copyrightLength}")
  string(SUBSTRING "${licence}" ${permissionAt} -1 permission)
  string(STRIP "${permission}" permission)
  string(REPLACE "\n\n" "\n.\n" permission "${permission}")
  string(REPLACE "\n" "\n " RECURRENCE_LICENSE_PARAGRAPHS " ${permission}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/copyright.in ${output} @ONLY)
endfunction()
