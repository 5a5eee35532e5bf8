# recurrence_debian_changelog(<output> <maintainer>): writes the Debian
# changelog of the package to <output>, made from CHANGELOG.md: each entry
# `## VERSION (YYYY-MM-DD)` becomes `recurrence (VERSION) unstable;
# urgency=medium`, its `- ` items become `  * ` items (continuation lines
# indented to match), and the trailer names <maintainer> ("Name <address>")
# and the entry's date. The
# newest entry must be the project's version: a release without its entry
# stops the configuration.

# The date as Debian changelogs write it, at midnight UTC.
function(recurrence_changelog_date isoDate outputVariable)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${isoDate}")
  if(NOT matched)
    message(FATAL_ERROR "CHANGELOG.md: the date '${isoDate}' is not YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # The day of the week (0 is Sunday), by Sakamoto's rule.
  set(monthOffsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR monthIndex "${month} - 1")
  list(GET monthOffsets ${monthIndex} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdayNames Sun Mon Tue Wed Thu Fri Sat)
  set(monthNames Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdayNames ${weekday} weekdayName)
  list(GET monthNames ${monthIndex} monthName)
  set(${outputVariable} "${weekdayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(recurrence_debian_changelog output maintainer)
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md text)
  # A semicolon in the text would split CMake's list of lines.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  set(trailer "")
  set(newestVersion "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([^)]*)\\)$")
      recurrence_changelog_date("${CMAKE_MATCH_2}" date)
      string(APPEND result "${trailer}${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${date}\n\n")
      if(newestVersion STREQUAL "")
        set(newestVersion ${CMAKE_MATCH_1})
      endif()
    elseif(trailer STREQUAL "")
      # The preamble before the first entry.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "CHANGELOG.md: neither an item nor its continuation: '${line}'")
    endif()
  endforeach()
  if(NOT newestVersion STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md: the newest entry is '${newestVersion}', not the project's version "
                        "${PROJECT_VERSION}: add its entry")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" result "${result}${trailer}")
  string(REPLACE "<semicolon>" ";" result "${result}")
  file(WRITE ${output} "${result}")
endfunction()
