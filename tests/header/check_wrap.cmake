cmake_minimum_required(VERSION 3.25)
# The header's comments are the table's texts broken into lines: the words,
# brackets and semicolons come out as they went in (a CMake list would not
# split between brackets), each line within the width, the later lines led
# by " * ".
#   -DTABLE_CMAKE=cmake/VeltTable.cmake
include(${TABLE_CMAKE})
set(texts 0 1 2 3)
set(text_0 "/* HRAND(n=1): pseudo-random numbers in [0, 1] from bar N-1 on */")
set(text_1 "/* X(): a\;b [c\; d] e */")
set(text_2 "/* X(): [0, 1] [2, 3] ] [ */")
string(REPEAT " [0, 1] a\;b" 20 text_3)
string(SUBSTRING "${text_3}" 1 -1 text_3)
string(REPEAT "[^\n]" 101 over_100)
foreach(k IN LISTS texts)
  velt_wrap(got "${text_${k}}" 100 " * ")
  string(REPLACE "\n * " " " joined "${got}")
  if(NOT joined STREQUAL text_${k})
    message(FATAL_ERROR "velt_wrap gave\n${got}\nfor\n${text_${k}}")
  endif()
  if(got MATCHES "${over_100}")
    message(FATAL_ERROR "a line over 100 columns:\n${got}")
  endif()
endforeach()
message(STATUS "velt_wrap keeps brackets and semicolons")
