# Run by cpack before it packs the staged files (CPACK_PRE_BUILD_SCRIPTS) and
# after it has made the .deb (CPACK_POST_BUILD_SCRIPTS), so that the
# package's modes do not depend on the builder's umask. cpack creates the
# staged folders, and the members of the .deb's ar archive, under the umask,
# which no mode given to install() can widen. Files inside have the modes
# install() gives them, and every owner is root already.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  # Before: every staged folder 0755.
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
else()
  # After: the mode field of every member header in the ar archive (60-byte
  # headers after the 8-byte magic; the mode at offset 40, 8 bytes) 0644, as
  # dpkg-deb writes it; with perl, which every Debian system has.
  find_program(RECURRENCE_PERL perl REQUIRED)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
      execute_process(
        COMMAND ${RECURRENCE_PERL} -e [[
          open(my $deb, '+<', $ARGV[0]) or die "$ARGV[0]: $!\n";
          binmode($deb);
          my $at = 8;
          while (seek($deb, $at, 0) && read($deb, my $header, 60) == 60) {
            seek($deb, $at + 40, 0);
            print $deb '100644  ';
            my $size = substr($header, 48, 10) + 0;
            $at += 60 + $size + $size % 2;
          }
          close($deb) or die "$ARGV[0]: $!\n";
        ]] ${package}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
