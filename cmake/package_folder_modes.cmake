# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before it packs
# them: every folder 0755. cpack creates the folders under the builder's
# umask, which a default folder mode cannot widen; the files already have the
# modes install() gives them.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                       WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
