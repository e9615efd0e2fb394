# Runs the same charts through the native velt-host and through
# velt-host.exe under Wine and compares the files byte for byte.
#   cmake -DNATIVE_HOST=path -DWIN_HOST=exe -DEMULATOR=runner -DOUT=dir -DBARS=dir -DSAMPLES=dir
#         -P same_on_both_builds.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${NATIVE_HOST}")
  message("native velt-host not found at ${NATIVE_HOST}: build the native preset first; skipped")
  return()
endif()
file(MAKE_DIRECTORY ${OUT})
set(script "ma5 = MYMACLOSE(5)\nvol = MYMVAR(V, 5)\nlast3 = HII(3)\nhigher = HV(0)\nonce = HIC(3, 30)\nstored = HIC(60, 1)")
# Each row: output file|bar file|more arguments (comma-separated).
set(charts
  "page.html|${SAMPLES}/market/600519.csv|--last,120"
  "minutes.html|${BARS}/minutes-600.csv|"
  "all.svg|${SAMPLES}/market/sh-index.csv|--all"
  "minutes.svg|${BARS}/minutes-600.csv|--width,900")
foreach(entry IN LISTS charts)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 bars)
  list(GET parts 2 more)
  string(REPLACE "," ";" more "${more}")
  file(REMOVE ${OUT}/native-${name} ${OUT}/win32-${name})
  execute_process(COMMAND ${NATIVE_HOST} chart ${bars} -e "${script}" ${more} -o ${OUT}/native-${name}
    RESULT_VARIABLE native_code ERROR_VARIABLE native_err)
  execute_process(COMMAND ${EMULATOR} ${WIN_HOST} chart Z:${bars} -e "${script}" ${more} -o Z:${OUT}/win32-${name}
    RESULT_VARIABLE win_code ERROR_VARIABLE win_err)
  if(NOT native_code EQUAL 0 OR NOT win_code EQUAL 0)
    message(FATAL_ERROR "${name}: exit status ${native_code} natively (${native_err}), "
                        "${win_code} under Wine (${win_err})")
  endif()
  file(SHA256 ${OUT}/native-${name} native_hash)
  file(SHA256 ${OUT}/win32-${name} win_hash)
  if(NOT native_hash STREQUAL win_hash)
    message(FATAL_ERROR "${name}: the builds differ: ${OUT}/native-${name} and win32-${name}")
  endif()
endforeach()
message("the builds write the same charts")
