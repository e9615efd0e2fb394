cmake_minimum_required(VERSION 3.25)
# velt-2.16.0-win32.zip as CPack makes it, unpacked on its own: its files and
# their checksums, CR LF line ends in every text file, the licences, a
# stripped velt.dll and a velt-host.exe with their version resources,
# velt-host.exe under Wine on the zip's own velt.dll and samples (the same
# output as the tested build's), and C programs of each toolchain linked
# against the zip's velt.dll: MinGW's through an import library that its
# dlltool makes from the zip's velt.def, and Microsoft's (clang for
# i686-pc-windows-msvc, lld-link) through the zip's velt.lib.
#   -DBUILD=dir -DWORK=dir -DCPACK=cpack -DEMULATOR=wine-run.sh -DHOST=velt-host.exe
#   -DVERSION_INFO=velt_version_info.exe -DCC=compiler -DDLLTOOL=dlltool
#   -DOBJDUMP=objdump -DPROGRAM=c_program.c -DCLANG=clang -DLLD_LINK=lld-link
#   -DLLVM_DLLTOOL=llvm-dlltool -DMSVC_PROGRAM=msvc_program.c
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
set(want LICENSE.txt README.txt SHA256SUMS copyright.txt functions.md libvelt.dll.a licenses
         samples velt-host.exe velt.def velt.dll velt.h velt.lib)
if(NOT files STREQUAL want)
  message(FATAL_ERROR "the zip holds\n  ${files}\nnot\n  ${want}")
endif()
foreach(file samples/README.md samples/averages.velt samples/msft-2000.csv
             samples/market/600000.csv samples/market/sh-index.csv licenses/GPL-2.txt
             licenses/LGPL-2.1.txt licenses/LICENSE-lightweight-charts.txt licenses/lightweight-charts-NOTICE.txt)
  if(NOT EXISTS ${dir}/${file})
    message(FATAL_ERROR "the zip lacks ${file}")
  endif()
endforeach()
file(READ ${dir}/copyright.txt copyright)
foreach(part "libcsv" "CLI11" "Lightweight Charts" "samples/msft-2000.csv" "winpthreads")
  if(NOT copyright MATCHES "\nFiles: ${part}")
    message(FATAL_ERROR "copyright.txt does not name ${part}")
  endif()
endforeach()
# Text files for Windows: every line ends in CR LF.
file(GLOB_RECURSE texts ${dir}/*.txt ${dir}/*.md ${dir}/*.h ${dir}/*.def ${dir}/*.csv ${dir}/*.velt)
list(LENGTH texts count)
if(count LESS 15)
  message(FATAL_ERROR "the zip has only ${count} text files: ${texts}")
endif()
foreach(file IN LISTS texts)
  # (file(READ) as text drops carriage returns: grep counts the lines
  # without one, and the last two bytes are read as they are.)
  execute_process(COMMAND grep -c -v "\r$" ${file} OUTPUT_VARIABLE bare
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(SIZE ${file} size)
  math(EXPR last "${size} - 2")
  file(READ ${file} end OFFSET ${last} HEX)
  if(NOT bare STREQUAL "0" OR NOT end STREQUAL "0d0a")
    message(FATAL_ERROR "${file} has ${bare} lines that do not end in CR LF")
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
foreach(file velt.dll velt-host.exe)
  run("the version resource" ${VERSION_INFO} Z:${dir}/${file})
  if(NOT out MATCHES "the version resource is velt 2\\.16\\.0")
    message(FATAL_ERROR "the zip's ${file}: ${out}")
  endif()
endforeach()

# MinGW's other way in: an import library made from the shipped velt.def,
# whose names are the exported names as they are.
execute_process(COMMAND ${DLLTOOL} --no-leading-underscore -d ${dir}/velt.def
                        -l ${WORK}/libvelt-from-def.a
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

# Microsoft's toolchain: a program compiled for the MSVC target and linked
# by lld-link through velt.lib, with safe exception handlers on (as that
# linker has by default for x86), and run on the zip's velt.dll.
file(WRITE ${WORK}/msvcrt.def "LIBRARY msvcrt.dll\nEXPORTS\n  printf\n  exit\n  memset\n")
execute_process(COMMAND ${LLVM_DLLTOOL} -m i386 -d ${WORK}/msvcrt.def -l ${WORK}/msvcrt.lib
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "llvm-dlltool made no msvcrt.lib: ${err}")
endif()
execute_process(COMMAND ${CLANG} --target=i686-pc-windows-msvc -ffreestanding -O2 -Wall -Werror
                        -I${dir} -c ${MSVC_PROGRAM} -o ${WORK}/msvc_program.obj
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the MSVC-target program does not compile against the zip's velt.h:\n${out}")
endif()
execute_process(COMMAND ${LLD_LINK} /nologo /entry:main /subsystem:console /nodefaultlib
                        /machine:x86 /safeseh /out:${dir}/msvc_program.exe
                        ${WORK}/msvc_program.obj ${dir}/velt.lib ${WORK}/msvcrt.lib
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "lld-link does not link the program through the zip's velt.lib:\n${out}")
endif()
run("the MSVC-linked program against the zip's velt.dll" ${dir}/msvc_program.exe)
if(NOT out MATCHES "every check passed")
  message(FATAL_ERROR "the MSVC-linked program against the zip's velt.dll:\n${out}")
endif()
message(STATUS "velt-2.16.0-win32.zip checks out")
