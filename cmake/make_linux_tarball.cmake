# cmake -DTOP=... -DSTAGING=... -DOUTPUT=... -DPROGRAMS=a|b -DPAGES=a|b
#       -DDOCUMENTS=a|b -DEXAMPLE=... -DSTRIP=... -DREADELF=... -DTAR=... -DGZIP=...
#       -P make_linux_tarball.cmake
# Lays out the folder TOP under STAGING and packs it into OUTPUT (see
# linux_tarball.cmake). Entries sorted by name, owned by root (0:0), modes
# 0755 for folders and programs and 0644 for the rest whatever the umask,
# every time SOURCE_DATE_EPOCH (the time of packing without it), gzip -9n.
foreach(list PROGRAMS PAGES DOCUMENTS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(top ${STAGING}/${TOP})
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${top}/bin ${top}/share/man/man1 ${top}/share/doc/recurrence/examples)

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} -l ${program} OUTPUT_VARIABLE segments COMMAND_ERROR_IS_FATAL ANY)
  if(segments MATCHES "INTERP")
    message(FATAL_ERROR "${program} names a program interpreter (dynamically linked): "
                        "the tarball is for statically linked programs (preset static)")
  endif()
  get_filename_component(name ${program} NAME)
  # As dh_strip strips: no symbols, no compiler notes.
  execute_process(COMMAND ${STRIP} --strip-all --remove-section=.comment --remove-section=.note
                          -o ${top}/bin/${name} ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY ${PAGES} DESTINATION ${top}/share/man/man1)
file(COPY ${DOCUMENTS} DESTINATION ${top}/share/doc/recurrence)
file(COPY ${EXAMPLE} DESTINATION ${top}/share/doc/recurrence/examples)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP epoch "%s" UTC)
endif()
execute_process(COMMAND ${TAR} --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
                        --mode=u=rwX,go=rX --format=gnu -C ${STAGING} -cf - ${TOP}
                COMMAND ${GZIP} -9n
                OUTPUT_FILE ${OUTPUT}.part
                RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "tar or gzip failed (${results})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "${OUTPUT}")
