cmake_minimum_required(VERSION 3.25)
# Makes the function reference, docs/functions.md: the introduction
# (exports/descriptions/reference.md.in), an index by the export table's
# groups, and each entry's section as `velt-host describe NAME` prints it,
# every entry in a process of its own.
#   -DTABLE=export_table.inc -DINTRO=reference.md.in -DVERSION=2.16.0
#   -DHOST=velt-host [-DEMULATOR=wine-run.sh] [-DONE_PROCESS=ON] -DOUTPUT=file
#   [-DCOMMITTED=file]
# With COMMITTED it fails when OUTPUT differs from that file.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/VeltTable.cmake)
velt_read_table(${TABLE})

set(index "")
set(k 0)
foreach(group IN LISTS VELT_TABLE_GROUPS)
  set(links "")
  foreach(name IN LISTS VELT_GROUP_${k}_NAMES)
    string(TOLOWER ${name} anchor)
    if(links)
      string(APPEND links ", ")
    endif()
    string(APPEND links "[${name}](#${anchor})")
  endforeach()
  velt_wrap(line "- ${group}: ${links}" 100 "  ")
  string(APPEND index "${line}\n")
  math(EXPR k "${k} + 1")
endforeach()

# Each entry in a process of its own, so that no example sees what another
# left in the library's state; or, with ONE_PROCESS, all of them in one
# (quicker under Wine, and the same text only while the examples do not
# depend on one another).
set(sections "")
if(ONE_PROCESS)
  set(runs "${VELT_TABLE_NAMES}")
  string(REPLACE ";" " " runs "${runs}")
else()
  set(runs ${VELT_TABLE_NAMES})
endif()
foreach(names IN LISTS runs)
  separate_arguments(names)
  execute_process(COMMAND ${EMULATOR} ${HOST} describe ${names}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "velt-host describe ${names} failed (${rc}): ${err}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(APPEND sections "\n${text}")
endforeach()

set(VELT_VERSION ${VERSION})
set(VELT_INDEX "${index}")
configure_file(${INTRO} ${OUTPUT}.intro @ONLY)
file(READ ${OUTPUT}.intro intro)
string(REGEX REPLACE "\n+$" "\n" intro "${intro}")
file(REMOVE ${OUTPUT}.intro)
file(WRITE ${OUTPUT} "${intro}${sections}")

if(COMMITTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                  RESULT_VARIABLE differ)
  if(differ)
    execute_process(COMMAND diff -u ${COMMITTED} ${OUTPUT} OUTPUT_VARIABLE diff)
    message(FATAL_ERROR "${COMMITTED} is not what the library gives (${OUTPUT}); "
                        "cmake --build build/native --target velt_reference writes it anew\n${diff}")
  endif()
endif()
