# A screen of a folder whose *.csv include names that are no regular file:
# a FIFO, a link to nothing, a folder. Each is named as skipped (exit 1) and
# the table holds the rest; a folder of only such names is exit 2.
#   cmake -DHOST=exe -DMARKET=folder-of-good-files -DOUT=dir -P unreadable_files.cmake
set(mixed ${OUT}/unreadable-mixed)
set(none ${OUT}/unreadable-none)
file(REMOVE_RECURSE ${mixed} ${none})
file(MAKE_DIRECTORY ${mixed} ${none} ${mixed}/700003.csv)
file(COPY ${MARKET}/600000.csv DESTINATION ${mixed})
foreach(dir ${mixed} ${none})
  execute_process(COMMAND mkfifo ${dir}/700001.csv RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo failed")
  endif()
  file(CREATE_LINK ${dir}/nowhere.csv ${dir}/700002.csv SYMBOLIC)
endforeach()

execute_process(COMMAND ${HOST} screen ${mixed} -e "HA(98)" --csv
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want_err "^velt-host: [^\n]*/700001.csv: a FIFO, not a bar file \\(skipped\\)\n"
             "velt-host: [^\n]*/700002.csv: a link to nothing, not a bar file \\(skipped\\)\n"
             "velt-host: [^\n]*/700003.csv: a folder, not a bar file \\(skipped\\)\n$")
string(CONCAT want_err ${want_err})
if(NOT code EQUAL 1 OR NOT out MATCHES "^code[^\n]*\n600000,[^\n]*\n$" OR NOT err MATCHES "${want_err}")
  message(FATAL_ERROR "mixed folder: exit ${code}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()

execute_process(COMMAND ${HOST} screen ${none} -e "HA(98)" --csv
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2 OR NOT out STREQUAL ""
   OR NOT err MATCHES "\nvelt-host: [^\n]*unreadable-none: no bar file of the folder could be read \\(2 files skipped\\)\n$")
  message(FATAL_ERROR "unreadable folder: exit ${code}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
