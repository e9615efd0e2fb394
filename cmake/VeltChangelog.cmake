# velt_debian_changelog(CHANGELOG OUTPUT PACKAGE MAINTAINER), with
# cmake/VeltTable.cmake included first (velt_wrap): the Debian
# change log of the packages, made from CHANGELOG.md: one entry a version,
# newest first, one "  * " item a change, lines within 80 columns, each entry
# signed by MAINTAINER on the version's date. CHANGELOG.md's form: a
# "## VERSION (YYYY-MM-DD)" heading a version, "- " starting an item and two
# blanks leading its continuation lines; a line of any other form there is a
# fatal error that names it.
#
# For example "## 2.16.0 (2027-01-02)" and "- The first release." give
#
#   velt (2.16.0) unstable; urgency=medium
#
#     * The first release.
#
#    -- the velt developers <...>  Sat, 02 Jan 2027 00:00:00 +0000

# velt_weekday(OUT YEAR MONTH DAY): the day's English abbreviation (Sat),
# by Zeller's congruence.
function(velt_weekday out year month day)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR k "${year} % 100")
  math(EXPR j "${year} / 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(velt_debian_changelog changelog output package maintainer)
  file(READ ${changelog} content)
  velt_list_guard(content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(text "")
  set(item "")
  set(version "")
  set(signature "")
  # Appends the item gathered so far, wrapped at 80 columns.
  macro(velt_flush_item)
    if(NOT item STREQUAL "")
      velt_wrap(wrapped "* ${item}" 78 "  ")
      string(REPLACE "\n" "\n  " wrapped "${wrapped}")
      string(APPEND text "  ${wrapped}\n")
      set(item "")
    endif()
  endmacro()
  macro(velt_close_entry)
    velt_flush_item()
    if(NOT version STREQUAL "")
      string(APPEND text "\n${signature}\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(heading_version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      velt_close_entry()
      if(NOT version STREQUAL "")
        string(APPEND text "\n")
      endif()
      set(version ${heading_version})
      velt_weekday(weekday ${year} ${month} ${day})
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      string(APPEND text "${package} (${version}) unstable; urgency=medium\n\n")
      set(signature " -- ${maintainer}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000")
    elseif(version STREQUAL "")
      # The file's own heading and introduction, before the first version.
    elseif(line MATCHES "^- (.*)$")
      velt_flush_item()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ].*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${changelog}: a line of no known form: '${line}'")
    endif()
  endforeach()
  velt_close_entry()
  if(version STREQUAL "")
    message(FATAL_ERROR "${changelog} names no version")
  endif()
  velt_list_unguard(text "${text}")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
