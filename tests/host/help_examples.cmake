# Every example of velt-host's help runs on the sample files and writes
# values: exit status 0, output, no refused call.
#   cmake -DHOST=exe -DROOT=source-folder -DOUT=dir -P help_examples.cmake
set(count 0)
foreach(command "" run screen chart)
  execute_process(COMMAND ${HOST} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
  # (A ';' of a script would split CMake's list of examples.)
  string(REPLACE ";" "@SEMICOLON@" help "${help}")
  string(REGEX MATCHALL "\n  velt-host [^\n]*" examples "${help}")
  foreach(example IN LISTS examples)
    string(STRIP "${example}" example)
    string(REPLACE "@SEMICOLON@" ";" example "${example}")
    # What an example writes goes to the output folder.
    string(REGEX REPLACE " > [^ ]+$" "" example "${example}")
    string(REGEX REPLACE " -o ([^ ]+)" " -o ${OUT}/\\1" example "${example}")
    string(REGEX REPLACE "^velt-host" "'${HOST}'" example "${example}")
    execute_process(COMMAND sh -c "${example}" WORKING_DIRECTORY ${ROOT}
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR err MATCHES "returned -1"
       OR (out STREQUAL "" AND NOT example MATCHES " -o "))
      message(FATAL_ERROR "${example}: exit ${code}\n--- stdout\n${out}\n--- stderr\n${err}")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no example found in the help")
endif()
