# The function reference: the descriptions beside the export table, built into
# velt-host (describe prints an entry's section), and docs/functions.md made
# from velt-host's sections (docs/make-functions.cmake).
#
#   cmake --build build/native --target velt_reference
# writes include/velt.h and docs/functions.md anew from the table, the
# descriptions and the built library; the tests reference.* fail while the
# committed files differ from what the build gives.

file(GLOB velt_description_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/exports/descriptions/*.txt)
set(velt_described "")
set(velt_descriptions_text "")
foreach(file IN LISTS velt_description_files)
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} text)
  if(text MATCHES "\\)velt_text\"")
    message(FATAL_ERROR "${file}: holds the text that ends its string in the host")
  endif()
  string(APPEND velt_descriptions_text "{\"${name}\", R\"velt_text(${text})velt_text\"},\n")
  list(APPEND velt_described ${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endforeach()
set(velt_undescribed ${VELT_ENTRY_NAMES})
list(REMOVE_ITEM velt_undescribed ${velt_described})
set(velt_unknown ${velt_described})
list(REMOVE_ITEM velt_unknown ${VELT_ENTRY_NAMES} _codes)
if(velt_undescribed OR velt_unknown)
  message(FATAL_ERROR "exports/descriptions/ needs one NAME.txt for every entry of the export "
                      "table and no other (besides _codes.txt)\n"
                      "  no description: ${velt_undescribed}\n  not in the table: ${velt_unknown}")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/host/descriptions.inc
     CONTENT "@velt_descriptions_text@" @ONLY)
target_include_directories(velt-host PRIVATE ${CMAKE_BINARY_DIR}/generated/host)
# velt-host --version and the paths it looks for the library in.
file(RELATIVE_PATH velt_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(WIN32)
  set(velt_installed_library velt.dll)
else()
  set(velt_installed_library ${velt_bin_to_lib}/libvelt.so.${PROJECT_VERSION_MAJOR})
endif()
# The loader, in the language's objects (host/core), finds the installed library.
target_compile_definitions(velt_language PRIVATE VELT_INSTALLED_LIBRARY="${velt_installed_library}")

# The reference as the built velt-host gives it.
set(velt_reference_args
  -DTABLE=${VELT_EXPORT_TABLE}
  -DINTRO=${CMAKE_SOURCE_DIR}/exports/descriptions/reference.md.in
  -DVERSION=${PROJECT_VERSION}
  -DHOST=$<TARGET_FILE:velt-host>)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  # Under Wine one process for all: a Wine start costs what a whole native run
  # does. The native build runs each entry on its own, so that a difference
  # between the two also shows an example that depends on another.
  list(APPEND velt_reference_args -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DONE_PROCESS=ON)
endif()
add_custom_target(velt_reference
  COMMAND ${CMAKE_COMMAND} ${velt_reference_args} -DOUTPUT=${CMAKE_SOURCE_DIR}/docs/functions.md
          -P ${CMAKE_SOURCE_DIR}/docs/make-functions.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/generated/velt.h ${CMAKE_SOURCE_DIR}/include/velt.h
  DEPENDS velt velt-host
  COMMENT "Writing docs/functions.md and include/velt.h from the table and the library"
  VERBATIM)

if(VELT_BUILD_TESTS)
  add_test(NAME reference.functions_md_is_what_the_library_gives
    COMMAND ${CMAKE_COMMAND} ${velt_reference_args}
            -DOUTPUT=${CMAKE_BINARY_DIR}/generated/functions.md
            -DCOMMITTED=${CMAKE_SOURCE_DIR}/docs/functions.md
            -P ${CMAKE_SOURCE_DIR}/docs/make-functions.cmake)
  set_tests_properties(reference.functions_md_is_what_the_library_gives PROPERTIES
    TIMEOUT 300 ENVIRONMENT TZ=UTC)
  add_test(NAME reference.list_fits_100_columns
    COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:velt-host> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DWIDTH=100 -DARGS=list -P ${CMAKE_SOURCE_DIR}/cmake/check-width.cmake)
  add_test(NAME reference.velt_h_is_what_the_table_gives
    COMMAND ${CMAKE_COMMAND} -DGENERATED=${CMAKE_BINARY_DIR}/generated/velt.h
            -DCOMMITTED=${CMAKE_SOURCE_DIR}/include/velt.h -P ${CMAKE_SOURCE_DIR}/cmake/check-same.cmake)
endif()
