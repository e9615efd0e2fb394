# Runs the same commands through the native velt-host (with libvelt.so) and
# through velt-host.exe under Wine (with velt.dll) and compares what they
# give, line ends aside.
#   cmake -DNATIVE_HOST=path -DWIN_HOST=exe -DEMULATOR=runner -DOUT=dir
#         -DPYTHON=python3 -DMAKE_MARKET=script
#         -P same_on_both_builds.cmake      (run in the samples folder)
if(NOT EXISTS "${NATIVE_HOST}")
  message("native velt-host not found at ${NATIVE_HOST}: build the native preset first; skipped")
  return()
endif()

# Calls, and expressions with every series operation: window sums exact in
# whole units (volumes, prices) and summed afresh (wild), running totals.
string(CONCAT script "ma5 = MYMACLOSE(5)\nma20 = MYMACLOSE(20)\nHA(90)\ntrend = MYMVAR(ma5, 10)\nMYMAVAR(ma20, 5)\nHMAVAR(C, 2)\n"
           "up = cross(C, ma5) and V > sum(V, 20) / 20 or cross_down(C, ma20)\n"
           "width = (highest(H, 20) - lowest(L, 20)) / C * 100\n"
           "calm = held(abs(C - back(C, 1)) < 0.02 * C, 10)\nfresh = since(C >= highest(H, 60))\n"
           "flow = total(choose(C > back(C, 1), V, -V))\nband = max(ma5, ma20) - min(ma5, ma20)\n"
           "wild = sum(1 / (C - ma5), 5)\nsmooth = MYMVAR(C * V / 1000, 3)")
# Bar files as people write them, besides the samples.
set(bars ../tests/host/data/bars)
set(commands
  "run|market/600036.csv|--csv"
  "run|msft-2000.csv|--json"
  "run|${bars}/utf16le.csv|--csv"
  "run|${bars}/semicolon.csv|--date-order|dmy|--json"
  "run|${bars}/date-and-time.csv|--csv"
  "run|${bars}/quoted.csv|--last|2"
  "run|${bars}/thousands-dots.csv|--csv"
  "run|${bars}/missing.csv|--missing|nan|--csv"
  "run|${bars}/brackets.csv|--csv"
  "run|${bars}/month-names.csv|--json"
  "run|${bars}/title-and-footer.csv|--csv"
  "run|${bars}/extended-newest-first.csv|--json"
  "run|${bars}/iso-offsets.csv|--csv"
  "run|${bars}/epoch-milliseconds.csv|--csv"
  "run|${bars}/day-first-settled.csv|--csv"
  # Names that are not ASCII: a folder, a column named by an option, codes.
  "run|../tests/host/data/données/600000.csv|--close|Clôture ajustée|--csv"
  "screen|../tests/host/data/wide-codes"
  "screen|market"
  "screen|market|--json"
  "screen|market|--csv|--results|--where|ma5 > ma20 or trend < 30|--sort|trend|--desc|--top|4"
  "screen|market|--as-of|2003-06-30|--json"
  "screen|@MARKET@|--csv|--results|-j|1"
  "screen|@MARKET@|--csv|--results"
  "chart|market/600519.csv|--last|300|-o|@SVG@"
  "chart|market/sh-index.csv|-o|-")

# A generated market of many securities, screened on every core.
execute_process(COMMAND ${PYTHON} ${MAKE_MARKET} ${OUT}/both-market 300 300 RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "the market was not made")
endif()

set(n 0)
foreach(command IN LISTS commands)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" args "${command}")
  set(native_args ${args})
  set(win_args ${args})
  list(TRANSFORM native_args REPLACE "@SVG@" "${OUT}/native-${n}.svg")
  list(TRANSFORM win_args REPLACE "@SVG@" "Z:${OUT}/win32-${n}.svg")
  list(TRANSFORM native_args REPLACE "@MARKET@" "${OUT}/both-market")
  list(TRANSFORM win_args REPLACE "@MARKET@" "Z:${OUT}/both-market")
  execute_process(COMMAND ${NATIVE_HOST} ${native_args} -e "${script}"
    RESULT_VARIABLE native_code OUTPUT_VARIABLE native_out ERROR_VARIABLE native_err)
  execute_process(COMMAND ${EMULATOR} ${WIN_HOST} ${win_args} -e "${script}"
    RESULT_VARIABLE win_code OUTPUT_VARIABLE win_out ERROR_VARIABLE win_err)
  string(REPLACE "\r\n" "\n" win_out "${win_out}")
  if(NOT native_code EQUAL 0 OR NOT win_code EQUAL 0)
    message(FATAL_ERROR "${command}: exit status ${native_code} natively (${native_err}), "
                        "${win_code} under Wine (${win_err})")
  endif()
  if(n EQUAL 1 AND NOT native_out MATCHES ",wild,C \\* V / 1000,smooth\n")
    message(FATAL_ERROR "the script did not reach velt-host whole:\n${native_out}")
  endif()
  if(NOT native_out STREQUAL win_out)
    file(WRITE ${OUT}/native-${n}.txt "${native_out}")
    file(WRITE ${OUT}/win32-${n}.txt "${win_out}")
    message(FATAL_ERROR "${command}: the builds differ; see ${OUT}/native-${n}.txt and win32-${n}.txt")
  endif()
  if(command MATCHES "@SVG@")
    file(READ ${OUT}/native-${n}.svg native_svg)
    file(READ ${OUT}/win32-${n}.svg win_svg)
    if(NOT native_svg STREQUAL win_svg OR native_svg STREQUAL "")
      message(FATAL_ERROR "${command}: the charts differ: ${OUT}/native-${n}.svg, win32-${n}.svg")
    endif()
  endif()
endforeach()
message("the builds agree on ${n} commands")
