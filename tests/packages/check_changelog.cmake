cmake_minimum_required(VERSION 3.25)
# The Debian change log made from a CHANGELOG.md: two versions newest first,
# an item with brackets, a semicolon and a continuation line, and one long
# enough to wrap; dpkg-parsechangelog reads the result as Debian's tools do.
# A line of no known form is refused. Then the project's own CHANGELOG.md:
# CHANGELOG.md must have a section for the project's version.
#   -DSOURCE=dir -DWORK=dir -DVERSION=x.y.z
include(${SOURCE}/cmake/VeltTable.cmake)
include(${SOURCE}/cmake/VeltChangelog.cmake)
file(REMOVE_RECURSE ${WORK})
set(maintainer "A Maintainer <a@example.org>")
file(WRITE ${WORK}/CHANGELOG.md "# Changes\n\nIntroduction.\n\n## 2.17.0 (2027-03-01)\n\n"
  "- Values in [0, 1]; no more\n  [0,;1] in the header.\n"
  "- A change described at such a length that its one item has to be wrapped onto more than one line of the log.\n\n"
  "## 2.16.0 (2027-01-02)\n\n- The first release.\n")
velt_debian_changelog(${WORK}/CHANGELOG.md ${WORK}/changelog velt "${maintainer}")
file(READ ${WORK}/changelog got)
string(CONCAT want
  "velt (2.17.0) unstable; urgency=medium\n\n"
  "  * Values in [0, 1]; no more [0,;1] in the header.\n"
  "  * A change described at such a length that its one item has to be wrapped onto\n"
  "    more than one line of the log.\n\n"
  " -- ${maintainer}  Mon, 01 Mar 2027 00:00:00 +0000\n\n"
  "velt (2.16.0) unstable; urgency=medium\n\n  * The first release.\n\n"
  " -- ${maintainer}  Sat, 02 Jan 2027 00:00:00 +0000\n")
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the change log is\n${got}\nnot\n${want}")
endif()
execute_process(COMMAND dpkg-parsechangelog -l ${WORK}/changelog --format rfc822 --all
                OUTPUT_VARIABLE entries ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCHALL "\nVersion: [^\n]+" versions "\n${entries}")
if(rc OR NOT err STREQUAL "" OR NOT versions STREQUAL "\nVersion: 2.17.0;\nVersion: 2.16.0")
  message(FATAL_ERROR "dpkg-parsechangelog read (${rc}) '${versions}': ${err}")
endif()

file(WRITE ${WORK}/bad.md "## 2.16.0 (2027-01-02)\n\n- An item.\nA stray line.\n")
file(WRITE ${WORK}/bad.cmake "include(${SOURCE}/cmake/VeltTable.cmake)\n"
  "include(${SOURCE}/cmake/VeltChangelog.cmake)\n"
  "velt_debian_changelog(${WORK}/bad.md ${WORK}/bad velt \"${maintainer}\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/bad.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
# CMake folds a message's lines to the path's length: read it unfolded.
string(REGEX REPLACE "[ \n]+" " " out "${out}")
if(NOT rc OR NOT out MATCHES "known form: 'A stray line\\.'")
  message(FATAL_ERROR "a stray line was not refused (${rc}):\n${out}")
endif()

velt_debian_changelog(${SOURCE}/CHANGELOG.md ${WORK}/project velt "${maintainer}")
execute_process(COMMAND dpkg-parsechangelog -l ${WORK}/project --show-field Version
                OUTPUT_VARIABLE version ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version STREQUAL VERSION OR NOT err STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md's newest version is '${version}', not ${VERSION}: ${err}")
endif()
message(STATUS "the change logs read as Debian's: CHANGELOG.md's newest is ${version}")
