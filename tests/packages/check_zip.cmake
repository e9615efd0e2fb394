cmake_minimum_required(VERSION 3.25)
# velt-2.16.0-win32.zip as CPack makes it, unpacked on its own: its files and
# their checksums, a stripped velt.dll with its version resource,
# velt-host.exe under Wine on the zip's own velt.dll and samples (the same
# output as the tested build's), and a C program built with the zip's velt.h
# against an import library made from the zip's velt.def.
#   -DBUILD=dir -DWORK=dir -DCPACK=cpack -DEMULATOR=wine-run.sh -DHOST=velt-host.exe
#   -DVERSION_INFO=velt_version_info.exe -DCC=compiler -DDLLTOOL=dlltool
#   -DOBJDUMP=objdump -DPROGRAM=c_program.c -DINCLUDE=dir of the header
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${WORK}/cpack
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
set(zip ${WORK}/cpack/velt-2.16.0-win32.zip)
if(rc OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${zip}:\n${out}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE rc)
set(dir ${WORK}/unpacked/velt-2.16.0-win32)
if(rc OR NOT IS_DIRECTORY ${dir})
  message(FATAL_ERROR "${zip} does not unpack into velt-2.16.0-win32/")
endif()

file(GLOB files RELATIVE ${dir} ${dir}/*)
list(SORT files)
set(want LICENSE.txt README.txt SHA256SUMS functions.md libvelt.dll.a samples velt-host.exe
         velt.def velt.dll velt.h)
if(NOT files STREQUAL want)
  message(FATAL_ERROR "the zip holds\n  ${files}\nnot\n  ${want}")
endif()
foreach(sample README.md averages.velt msft-2000.csv market/600000.csv market/sh-index.csv)
  if(NOT EXISTS ${dir}/samples/${sample})
    message(FATAL_ERROR "the zip lacks samples/${sample}")
  endif()
endforeach()
execute_process(COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${dir}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
file(GLOB_RECURSE all RELATIVE ${dir} ${dir}/*)
list(LENGTH all count)
file(STRINGS ${dir}/SHA256SUMS sums)
list(LENGTH sums summed)
math(EXPR count "${count} - 1")
if(rc OR NOT summed EQUAL count)
  message(FATAL_ERROR "SHA256SUMS does not check out (${summed} sums for ${count} files):\n${out}")
endif()
execute_process(COMMAND ${OBJDUMP} -h -t ${dir}/velt.dll OUTPUT_VARIABLE dump)
if(dump MATCHES "\\.debug" OR dump MATCHES "\\[ *[0-9]+\\]\\(sec")
  message(FATAL_ERROR "velt.dll in the zip is not stripped")
endif()
set(title "velt 2.16.0 for Windows\r\n")
string(LENGTH "${title}" length)
string(HEX "${title}" title)
file(READ ${dir}/README.txt readme HEX LIMIT ${length})
if(NOT readme STREQUAL title)
  message(FATAL_ERROR "README.txt is not the Windows README of 2.16.0 with CR LF line ends")
endif()

function(run what)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("velt-host.exe --version" ${dir}/velt-host.exe --version)
if(NOT out MATCHES "^velt-host 2\\.16\\.0\nlibrary: [^\n]*velt-2\\.16\\.0-win32[\\/]velt\\.dll\nvelt 2\\.16\n$")
  message(FATAL_ERROR "the zip's velt-host.exe --version gave:\n${out}")
endif()
set(screen screen samples/market -f samples/averages.velt --csv)
run("the zip's velt-host.exe ${screen}" ${dir}/velt-host.exe ${screen})
set(zip_screen "${out}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${screen} WORKING_DIRECTORY ${dir}
                OUTPUT_VARIABLE built_screen)
string(REPLACE "\r\n" "\n" built_screen "${built_screen}")
if(NOT zip_screen STREQUAL built_screen OR NOT zip_screen MATCHES "\n600519,")
  message(FATAL_ERROR "the zip's screen of its samples differs from the build's:\n${zip_screen}")
endif()
run("velt-host.exe describe HMPA" ${dir}/velt-host.exe describe HMPA)
if(NOT out MATCHES "^## HMPA\n")
  message(FATAL_ERROR "the zip's velt-host.exe describe HMPA gave:\n${out}")
endif()
run("the version resource" ${VERSION_INFO} Z:${dir}/velt.dll)
if(NOT out MATCHES "the version resource is velt 2\\.16\\.0")
  message(FATAL_ERROR "the zip's velt.dll: ${out}")
endif()

# Another toolchain's way in: an import library made from the shipped velt.def.
execute_process(COMMAND ${DLLTOOL} -d ${dir}/velt.def -l ${WORK}/libvelt-from-def.a
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "dlltool cannot make an import library of velt.def: ${err}")
endif()
execute_process(COMMAND ${CC} -std=c99 -pedantic-errors -Wall -Werror -I${dir} ${PROGRAM}
                        ${WORK}/libvelt-from-def.a -o ${dir}/c_program.exe
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the C program does not build against the zip's velt.h and velt.def:\n${out}")
endif()
run("the C program against the zip's velt.dll" ${dir}/c_program.exe)
if(NOT out MATCHES "every check passed")
  message(FATAL_ERROR "the C program against the zip's velt.dll:\n${out}")
endif()
message(STATUS "velt-2.16.0-win32.zip checks out")
