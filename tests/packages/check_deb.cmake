cmake_minimum_required(VERSION 3.25)
# The Debian packages as CPack makes them: libvelt2, libvelt-dev and
# velt-host, each with its control fields and its own files (no file in two
# of them), the runtime package's shlibs and ldconfig trigger (with no
# maintainer script left that runs ldconfig itself), and dpkg-shlibdeps
# giving a program linked against libvelt its dependency on libvelt2. Then
# the three unpacked together with dpkg-deb -x, against which the consumer
# project builds, and velt-host runs.
#   -DBUILD=dir -DWORK=dir -DCONSUMER=dir -DCC=compiler -DCPACK=cpack
include(${CMAKE_CURRENT_LIST_DIR}/../install/consumer.cmake)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}/cpack
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
set(packages libvelt2 libvelt-dev velt-host)
foreach(package IN LISTS packages)
  set(deb_${package} ${WORK}/cpack/${package}_2.16.0_amd64.deb)
  if(rc OR NOT EXISTS ${deb_${package}})
    message(FATAL_ERROR "cpack made no ${deb_${package}}:\n${out}")
  endif()
endforeach()

function(field package name out)
  execute_process(COMMAND dpkg-deb -f ${deb_${package}} ${name} OUTPUT_VARIABLE got
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${got}" PARENT_SCOPE)
endfunction()
# package|field|a regular expression its value matches
set(fields
  "libvelt2|Section|^libs$" "libvelt2|Depends|^libc6 \\(>= 2\\.[0-9]+\\)"
  "libvelt-dev|Section|^libdevel$" "libvelt-dev|Depends|^libvelt2 \\(= 2\\.16\\.0\\)$"
  "velt-host|Depends|^libvelt2 \\(= 2\\.16\\.0\\), libc6 "
  "libvelt2|Maintainer|^[^<]+ <[^@ >]+@[^@ >]+>$"
  "libvelt2|Description|^formula functions for stock charts - shared library\n velt is ")
foreach(row IN LISTS fields)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 package)
  list(GET row 1 name)
  list(GET row 2 want)
  field(${package} ${name} got)
  if(NOT got MATCHES "${want}")
    message(FATAL_ERROR "${package}'s ${name} is '${got}', which does not match '${want}'")
  endif()
endforeach()
foreach(package IN LISTS packages)
  foreach(name Package Version Architecture)
    field(${package} ${name} got)
    set(want_Package ${package})
    set(want_Version 2.16.0)
    set(want_Architecture amd64)
    if(NOT got STREQUAL want_${name})
      message(FATAL_ERROR "${package}'s ${name} is '${got}', not '${want_${name}}'")
    endif()
  endforeach()
endforeach()

# Each package's files, and its control files.
file(MAKE_DIRECTORY ${WORK}/debian)
foreach(package IN LISTS packages)
  execute_process(COMMAND dpkg-deb -R ${deb_${package}} ${WORK}/debian/${package}
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "dpkg-deb -R ${deb_${package}} failed")
  endif()
  file(GLOB_RECURSE files_${package} RELATIVE ${WORK}/debian/${package} LIST_DIRECTORIES false
       ${WORK}/debian/${package}/usr/*)
endforeach()
set(own_libvelt2 usr/lib/libvelt.so.2 usr/lib/libvelt.so.2.16.0)
set(own_libvelt-dev usr/include/velt.h usr/lib/libvelt.so usr/lib/pkgconfig/velt.pc
                    usr/lib/cmake/velt/veltConfig.cmake usr/share/doc/libvelt-dev/functions.md)
set(own_velt-host usr/bin/velt-host usr/share/man/man1/velt-host.1.gz
                  usr/share/doc/velt-host/samples/market/600000.csv)
foreach(package IN LISTS packages)
  foreach(file IN LISTS own_${package}
               ITEMS usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.gz)
    if(NOT file IN_LIST files_${package})
      message(FATAL_ERROR "${package} lacks /${file}")
    endif()
  endforeach()
  foreach(other IN LISTS packages)
    if(NOT other STREQUAL package)
      foreach(file IN LISTS files_${package})
        if(file IN_LIST files_${other})
          message(FATAL_ERROR "/${file} is in both ${package} and ${other}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()
set(control ${WORK}/debian/libvelt2/DEBIAN)
file(READ ${control}/shlibs shlibs)
file(READ ${control}/triggers triggers)
if(NOT shlibs STREQUAL "libvelt 2 libvelt2 (>= 2.16.0)\n" OR NOT triggers MATCHES "activate-noawait ldconfig")
  message(FATAL_ERROR "libvelt2's shlibs or trigger is wrong:\n${shlibs}${triggers}")
endif()
foreach(script postinst postrm)
  if(EXISTS ${control}/${script})
    file(READ ${control}/${script} text)
    if(text MATCHES "ldconfig")
      message(FATAL_ERROR "libvelt2's ${script} runs ldconfig:\n${text}")
    endif()
  endif()
endforeach()
file(READ ${WORK}/debian/velt-host/usr/share/doc/velt-host/copyright copyright)
foreach(licence "GPL-2\\+" "LGPL-2\\.1\\+" "Apache-2\\.0" "BSD-3-clause" "Expat")
  if(NOT copyright MATCHES "\nLicense: ${licence}\n")
    message(FATAL_ERROR "velt-host's copyright has no licence ${licence}")
  endif()
endforeach()

# The three unpacked in one root, as installed.
foreach(package IN LISTS packages)
  execute_process(COMMAND dpkg-deb -x ${deb_${package}} ${WORK}/root RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "dpkg-deb -x ${deb_${package}} failed")
  endif()
endforeach()

# A program of someone's package, linked against libvelt: dpkg-shlibdeps
# finds libvelt.so.2 in libvelt2's tree beside it and reads its shlibs.
file(WRITE ${WORK}/debian/control "Source: consumer\n\nPackage: consumer\nArchitecture: any\n")
file(MAKE_DIRECTORY ${WORK}/debian/consumer/usr/bin)
execute_process(COMMAND ${CC} ${CONSUMER}/consumer.c -I${WORK}/root/usr/include
                        -L${WORK}/root/usr/lib -lvelt -o ${WORK}/debian/consumer/usr/bin/consumer
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the consumer does not link against the packages' libvelt:\n${out}")
endif()
execute_process(COMMAND dpkg-shlibdeps -O debian/consumer/usr/bin/consumer
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc OR NOT out MATCHES "^shlibs:Depends=[^\n]*libvelt2 \\(>= 2\\.16\\.0\\)")
  message(FATAL_ERROR "dpkg-shlibdeps on a program linked against libvelt gave (${rc}):\n${out}${err}")
endif()
message(STATUS "dpkg-shlibdeps: ${out}")

velt_check_consumer(${WORK}/root/usr ${WORK}/consumer)
velt_check_host(${WORK}/root/usr)
