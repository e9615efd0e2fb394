# Screens a generated market on one thread and on several and compares the
# outputs byte for byte, in each format.
#   cmake -DHOST=exe [-DEMULATOR=runner] -DPYTHON=python3 -DMAKE_MARKET=script
#         -DMARKET=folder [-DHOST_MARKET=folder as the host names it] -P same_on_any_threads.cmake
execute_process(COMMAND ${PYTHON} ${MAKE_MARKET} ${MARKET} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "the market was not made")
endif()
if(NOT HOST_MARKET)
  set(HOST_MARKET ${MARKET})
endif()
# No statement keeps state between calls, so the securities go on every
# thread at once.
set(script "ma5 = MYMACLOSE(5)\nma20 = MYMACLOSE(20)\nhi = HHH(4, 20)\nlo = HLL(4, 20)\n"
           "sm = MYMVAR(MYMACLOSE(10), 5)\nz = HXD(60, 0.5)\nm = HMPA(4, 4)\nvs = HHHV(4, 1)\n"
           "d = HDD(1150101)\nk = HOK(4, 2)\nb = HZX(0)\nbad = HMAVAR(C, 9)")
foreach(format "--csv;--results" "--json;--results" "--where;close > ma20 and not (m == 0);--sort;vs;--desc")
  set(outputs "")
  foreach(jobs 1 2 7)
    execute_process(COMMAND ${EMULATOR} ${HOST} screen ${HOST_MARKET} -e "${script}" ${format} -j ${jobs}
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "screen -j ${jobs} ${format}: exit status ${code}: ${err}")
    endif()
    list(APPEND outputs "${jobs}")
    set(out_${jobs} "${out}")
    set(err_${jobs} "${err}")
  endforeach()
  string(LENGTH "${out_1}" length)
  if(length LESS 1000)
    message(FATAL_ERROR "screen ${format}: too little output: ${out_1}")
  endif()
  foreach(jobs 2 7)
    if(NOT out_${jobs} STREQUAL out_1 OR NOT err_${jobs} STREQUAL err_1)
      file(WRITE ${MARKET}/one-thread.txt "${out_1}${err_1}")
      file(WRITE ${MARKET}/threads-${jobs}.txt "${out_${jobs}}${err_${jobs}}")
      message(FATAL_ERROR "screen ${format}: -j ${jobs} differs from -j 1; see ${MARKET}")
    endif()
  endforeach()
endforeach()
message("the same screen on 1, 2 and 7 threads")
