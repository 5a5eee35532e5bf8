# cmake -DPREFIX=<folder> -DWINE=<wine command> -P wine_prefix.cmake: makes
# the wine prefix PREFIX, writing wine's messages to PREFIX.log rather than
# to the build's output. Made once, before any test, so that tests started
# side by side do not each try to make it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${PREFIX} ${WINE} wineboot --init
                OUTPUT_FILE ${PREFIX}.log ERROR_FILE ${PREFIX}.log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(READ ${PREFIX}.log log)
  message(FATAL_ERROR "wineboot could not make the wine prefix ${PREFIX} (status ${result}):\n${log}")
endif()
file(TOUCH ${PREFIX}.made)
