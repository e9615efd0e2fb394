# velt_check_consumer(PREFIX WORK): builds the consumer project against the
# velt installed under PREFIX, once through its CMake package and once through
# pkg-config, runs both and checks what they print. Needs CONSUMER (the
# project's folder) and CC (a C compiler).
function(velt_check_consumer prefix work)
  set(want "velt 2.16 \\(header 2\\.16\\.0\\): 11 12 13")
  file(REMOVE_RECURSE ${work})

  # The CMake package, found under the prefix as any package is.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${work}/cmake
                          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the consumer project does not configure against ${prefix}:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/cmake
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the consumer project does not build against ${prefix}:\n${out}")
  endif()
  execute_process(COMMAND ${work}/cmake/consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "${want}")
    message(FATAL_ERROR "the consumer built with find_package(velt) gave (${rc}): ${out}")
  endif()

  # pkg-config, with nothing but the prefix's own files in its path.
  file(GLOB_RECURSE pc ${prefix}/*/velt.pc)
  list(LENGTH pc count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "no single velt.pc under ${prefix}: ${pc}")
  endif()
  get_filename_component(pc_dir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  set(ENV{PKG_CONFIG_PATH} "")
  execute_process(COMMAND pkg-config --cflags --libs velt OUTPUT_VARIABLE flags
                  ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND pkg-config --variable=libdir velt OUTPUT_VARIABLE libdir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND pkg-config --modversion velt OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc OR NOT version STREQUAL "2.16.0")
    message(FATAL_ERROR "pkg-config does not find velt 2.16.0 in ${pc_dir}: ${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${work}/pkg-config)
  execute_process(COMMAND ${CC} ${CONSUMER}/consumer.c ${flags} -Wl,-rpath,${libdir}
                          -o ${work}/pkg-config/consumer
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the consumer does not build with pkg-config's flags ${flags}:\n${out}")
  endif()
  execute_process(COMMAND ${work}/pkg-config/consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "${want}")
    message(FATAL_ERROR "the consumer built with pkg-config gave (${rc}): ${out}")
  endif()
  message(STATUS "the consumer builds and runs against ${prefix} both ways: ${out}")
endfunction()

# velt_check_host(PREFIX): the installed velt-host finds the installed library.
function(velt_check_host prefix)
  execute_process(COMMAND ${prefix}/bin/velt-host --version
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "^velt-host 2\\.16\\.0\nlibrary: ${prefix}/lib[^\n]*/libvelt\\.so\\.2\nvelt 2\\.16\n$")
    message(FATAL_ERROR "the installed velt-host --version gave (${rc}):\n${out}${err}")
  endif()
  execute_process(COMMAND ${prefix}/bin/velt-host describe HH
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "^## HH\n")
    message(FATAL_ERROR "the installed velt-host describe HH gave (${rc}):\n${out}${err}")
  endif()
endfunction()
