cmake_minimum_required(VERSION 3.25)
# cmake --install of a build into a scratch prefix: the files in their
# places, the library's SONAME, the consumer project both ways, velt-host.
#   -DBUILD=dir -DWORK=dir -DCONSUMER=dir -DCC=compiler -DOBJDUMP=objdump
include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)
set(prefix ${WORK}/prefix/opt/velt-2.16)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

file(GLOB_RECURSE files RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
list(FILTER files EXCLUDE REGEX "^share/doc/velt/samples/")
list(SORT files)
set(want
  bin/velt-host include/velt.h
  lib/cmake/velt/veltConfig.cmake lib/cmake/velt/veltConfigVersion.cmake
  lib/cmake/velt/veltTargets-release.cmake lib/cmake/velt/veltTargets.cmake
  lib/libvelt.so lib/libvelt.so.2 lib/libvelt.so.2.16.0 lib/pkgconfig/velt.pc
  share/doc/velt/CHANGELOG.md share/doc/velt/LICENSE share/doc/velt/README.md
  share/doc/velt/copyright share/doc/velt/functions.md share/doc/velt/licenses/GPL-2.txt
  share/doc/velt/licenses/LGPL-2.1.txt share/doc/velt/licenses/LICENSE-lightweight-charts.txt
  share/doc/velt/licenses/lightweight-charts-NOTICE.txt share/man/man1/velt-host.1.gz)
if(NOT files STREQUAL want)
  message(FATAL_ERROR "installed:\n  ${files}\nnot:\n  ${want}")
endif()
foreach(link "libvelt.so;libvelt.so.2" "libvelt.so.2;libvelt.so.2.16.0")
  list(GET link 0 name)
  list(GET link 1 target)
  file(READ_SYMLINK ${prefix}/lib/${name} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "lib/${name} points to ${points_to}, not ${target}")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -p ${prefix}/lib/libvelt.so.2.16.0 OUTPUT_VARIABLE dump)
if(NOT dump MATCHES "SONAME +libvelt\\.so\\.2\n")
  message(FATAL_ERROR "the installed library's SONAME is not libvelt.so.2")
endif()

velt_check_consumer(${prefix} ${WORK}/consumer)
velt_check_host(${prefix})
