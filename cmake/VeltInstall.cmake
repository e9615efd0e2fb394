# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/release.sh runs both builds' packaging).
#
# Natively, under any prefix: lib/libvelt.so.2.16.0 with its SONAME link
# libvelt.so.2 and libvelt.so, include/velt.h, the CMake package
# (find_package(velt) gives velt::velt) in lib/cmake/velt, lib/pkgconfig/velt.pc,
# bin/velt-host and its manual page, and in share/doc/velt the reference,
# README, CHANGELOG, the licences (LICENSE, copyright, licenses/) and the
# samples. That is the tar.gz, velt-2.16.0-Linux-x86_64[-glibcX.Y].tar.gz.
# The Debian packages split it by Debian's rules, each with its copyright
# and change log in /usr/share/doc/PACKAGE: libvelt2 (the shared library,
# with its shlibs and ldconfig trigger), libvelt-dev (header, libvelt.so,
# CMake and pkg-config files, the reference) and velt-host (the program,
# its manual page and the samples).
#
# In the win32 build, one flat folder for the zip velt-2.16.0-win32.zip:
# velt.dll (stripped), velt.def, velt.lib, libvelt.dll.a, velt.h,
# velt-host.exe, functions.md, README.txt, LICENSE.txt, copyright.txt,
# licenses/, samples/ and SHA256SUMS, the text files with CR LF line ends.
include(CMakePackageConfigHelpers)

# The Linux release build (cmake/linux-sysroot.cmake) links the C++ run time
# into the library, velt-host and every other program it builds, for
# systems whose own libstdc++ is older than this compiler's. That run time
# refers to C library symbols that older C libraries lack:
# cmake/cxx_runtime_compat.c defines those that this one lacks.
option(VELT_STATIC_CXX_RUNTIME "Link the C++ run time into every program and library" OFF)
if(VELT_STATIC_CXX_RUNTIME AND NOT WIN32)
  include(CheckSymbolExists)
  check_symbol_exists(__libc_single_threaded sys/single_threaded.h VELT_HAVE_SINGLE_THREADED)
  check_symbol_exists(arc4random stdlib.h VELT_HAVE_ARC4RANDOM)
  add_library(velt_cxx_runtime_compat OBJECT ${CMAKE_SOURCE_DIR}/cmake/cxx_runtime_compat.c)
  set_target_properties(velt_cxx_runtime_compat PROPERTIES
    POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
  target_compile_definitions(velt_cxx_runtime_compat PRIVATE
    $<$<NOT:$<BOOL:${VELT_HAVE_SINGLE_THREADED}>>:VELT_DEFINE_SINGLE_THREADED>
    $<$<NOT:$<BOOL:${VELT_HAVE_ARC4RANDOM}>>:VELT_DEFINE_ARC4RANDOM>)
  # Every program and library of the build, so that the tests run on the
  # binaries of the release build too.
  function(velt_linked_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    set(linked "")
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        list(APPEND linked ${target})
      endif()
    endforeach()
    foreach(subdir IN LISTS subdirs)
      velt_linked_targets(${subdir} more)
      list(APPEND linked ${more})
    endforeach()
    set(${out} ${linked} PARENT_SCOPE)
  endfunction()
  velt_linked_targets(${CMAKE_SOURCE_DIR} velt_linked)
  foreach(target IN LISTS velt_linked)
    target_link_options(${target} PRIVATE -static-libstdc++)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:velt_cxx_runtime_compat>)
  endforeach()
endif()

# Installing and packaging take what is built and build nothing themselves,
# so that a package test never relinks a library that other tests are using.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Who answers for the Debian packages, and signs their change log.
set(VELT_MAINTAINER "the velt developers <velt-developers@users.noreply.example>" CACHE STRING
    "The Debian packages' Maintainer: a name and an e-mail address")

# The licences of what the packages contain: velt's own, the index of every
# part's copyright and licence (packaging/copyright), and the longer texts.
set(velt_licence_texts
    ${CMAKE_SOURCE_DIR}/licenses/GPL-2.txt ${CMAKE_SOURCE_DIR}/licenses/LGPL-2.1.txt)
set(velt_chart_page ${CMAKE_SOURCE_DIR}/host/output/chart_page)
set(velt_apache_text ${velt_chart_page}/LICENSE-lightweight-charts.txt)
set(velt_chart_notice ${velt_chart_page}/NOTICE)

if(WIN32)
  install(TARGETS velt velt-host RUNTIME DESTINATION . ARCHIVE DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/generated/velt.def ${CMAKE_SOURCE_DIR}/include/velt.h
                ${CMAKE_SOURCE_DIR}/docs/functions.md DESTINATION .)

  # velt.lib, the import library for Microsoft's toolchain, made as its
  # linker makes one: lld-link reads velt.def (the names as they are, of the
  # import type that names the export exactly) while it links a stand-in DLL
  # of empty functions, whose import library it writes. The stand-in itself
  # is thrown away.
  find_program(VELT_CLANG NAMES clang clang-14)
  find_program(VELT_LLD_LINK NAMES lld-link lld-link-14)
  if(NOT VELT_CLANG OR NOT VELT_LLD_LINK)
    message(FATAL_ERROR "velt.lib needs clang and lld-link (Debian: clang lld; "
                        "scripts/bootstrap.sh installs them)")
  endif()
  set(velt_stub_c ${CMAKE_BINARY_DIR}/generated/velt_lib_stub.c)
  set(velt_stub_text "#include <velt.h>\n")
  foreach(name IN LISTS VELT_EXPORTED_NAMES)
    string(APPEND velt_stub_text "int32_t VELT_CALL ${name}(CalcRecord *r) { (void)r; return 0; }\n")
  endforeach()
  file(CONFIGURE OUTPUT ${velt_stub_c} CONTENT "${velt_stub_text}" @ONLY)
  set(velt_lib ${CMAKE_BINARY_DIR}/velt.lib)
  set(velt_stub_dir ${CMAKE_BINARY_DIR}/velt_lib_stub)
  add_custom_command(OUTPUT ${velt_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velt_stub_dir}
    COMMAND ${VELT_CLANG} --target=i686-pc-windows-msvc -ffreestanding -Wno-inconsistent-dllimport
            -I${CMAKE_SOURCE_DIR}/include -c ${velt_stub_c} -o ${velt_stub_dir}/stub.obj
    COMMAND ${VELT_LLD_LINK} /nologo /dll /noentry /machine:x86
            /def:${CMAKE_BINARY_DIR}/generated/velt.def /out:${velt_stub_dir}/velt.dll
            /implib:${velt_lib} ${velt_stub_dir}/stub.obj
    DEPENDS ${velt_stub_c} ${CMAKE_BINARY_DIR}/generated/velt.def ${CMAKE_SOURCE_DIR}/include/velt.h
    COMMENT "Making velt.lib, the import library for Microsoft's toolchain"
    VERBATIM)
  add_custom_target(velt_import_library ALL DEPENDS ${velt_lib})
  install(FILES ${velt_lib} DESTINATION .)

  # velt-host.exe's version resource, as velt.dll's.
  set(VELT_RC_NAME velt-host)
  set(VELT_RC_FILE velt-host.exe)
  set(VELT_RC_FILE_TYPE 0x1L) # VFT_APP
  set(VELT_RC_DESCRIPTION "velt-host: velt's formula functions over bar files")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velt.rc.in ${CMAKE_BINARY_DIR}/generated/velt-host.rc @ONLY)
  target_sources(velt-host PRIVATE ${CMAKE_BINARY_DIR}/generated/velt-host.rc)

  configure_file(${CMAKE_SOURCE_DIR}/docs/README-windows.txt.in ${CMAKE_BINARY_DIR}/generated/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/generated/README.txt DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME copyright.txt)
  install(FILES ${velt_licence_texts} DESTINATION licenses)
  install(FILES ${velt_apache_text} DESTINATION licenses)
  install(FILES ${velt_chart_notice} DESTINATION licenses RENAME lightweight-charts-NOTICE.txt)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples DESTINATION .)
  # Then Windows line ends (CR LF) in every text file, and last the
  # checksums of everything, as sha256sum -c reads them.
  install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE texts "${root}/*.txt" "${root}/*.md" "${root}/*.h" "${root}/*.def"
                            "${root}/*.csv" "${root}/*.velt")
    foreach(file IN LISTS texts)
      file(READ "${file}" text)
      string(REPLACE "\r\n" "\n" text "${text}")
      string(REPLACE "\n" "\r\n" text "${text}")
      file(WRITE "${file}" "${text}")
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
    list(REMOVE_ITEM files SHA256SUMS)
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
      file(SHA256 "${root}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${root}/SHA256SUMS" "${sums}")
  ]])
else()
  # Components: runtime, dev and host are the three Debian packages; docs is
  # the archive's share/doc/velt. What only a Debian package holds (its
  # copyright and change log) is left out of a plain install.
  install(TARGETS velt EXPORT veltTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  install(TARGETS velt-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
  install(FILES ${CMAKE_SOURCE_DIR}/include/velt.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT dev)

  # The CMake package, relocatable: it finds the library beside itself.
  set(velt_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velt)
  install(EXPORT veltTargets NAMESPACE velt:: DESTINATION ${velt_cmake_dir} COMPONENT dev)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/veltConfig.cmake.in
    ${CMAKE_BINARY_DIR}/generated/veltConfig.cmake INSTALL_DESTINATION ${velt_cmake_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/veltConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/generated/veltConfig.cmake
                ${CMAKE_BINARY_DIR}/generated/veltConfigVersion.cmake
          DESTINATION ${velt_cmake_dir} COMPONENT dev)

  # pkg-config, relocatable too: the prefix is found from the file's place.
  set(velt_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH velt_pc_to_prefix /root/${velt_pc_dir} /root)
  string(REGEX REPLACE "/$" "" velt_pc_to_prefix "${velt_pc_to_prefix}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velt.pc.in ${CMAKE_BINARY_DIR}/generated/velt.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/generated/velt.pc DESTINATION ${velt_pc_dir} COMPONENT dev)

  # The manual page and the change logs, compressed as Debian has them
  # (gzip -9n: the smallest, with no name or time in the header).
  find_program(VELT_GZIP gzip REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/docs/velt-host.1)
  include(${CMAKE_SOURCE_DIR}/cmake/VeltChangelog.cmake)
  set(velt_deb_dir ${CMAKE_BINARY_DIR}/generated/debian)
  velt_debian_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${velt_deb_dir}/changelog velt
                        "${VELT_MAINTAINER}")
  foreach(pair "${velt_deb_dir}/changelog;${velt_deb_dir}/changelog.gz"
               "${CMAKE_SOURCE_DIR}/docs/velt-host.1;${velt_deb_dir}/velt-host.1.gz")
    list(GET pair 0 from)
    list(GET pair 1 to)
    execute_process(COMMAND ${VELT_GZIP} -9 -n -c ${from} OUTPUT_FILE ${to} RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "gzip could not compress ${from}")
    endif()
  endforeach()
  install(FILES ${velt_deb_dir}/velt-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT host)

  # The archive's documents.
  install(FILES ${CMAKE_SOURCE_DIR}/docs/functions.md ${CMAKE_SOURCE_DIR}/README.md
                ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/LICENSE
                ${CMAKE_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
  install(FILES ${velt_licence_texts} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses COMPONENT docs)
  install(FILES ${velt_apache_text} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses COMPONENT docs)
  install(FILES ${velt_chart_notice} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses
          RENAME lightweight-charts-NOTICE.txt COMPONENT docs)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

  # Each Debian package's own: /usr/share/doc/PACKAGE/copyright and
  # changelog.gz, and what else belongs with it.
  foreach(pair "runtime;libvelt2" "dev;libvelt-dev" "host;velt-host")
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${velt_deb_dir}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/docs/functions.md ${CMAKE_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvelt-dev COMPONENT dev EXCLUDE_FROM_ALL)
  install(FILES ${velt_chart_notice} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velt-host
          RENAME lightweight-charts-NOTICE.txt COMPONENT host EXCLUDE_FROM_ALL)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velt-host
          COMPONENT host EXCLUDE_FROM_ALL)
endif()

# --- CPack ---------------------------------------------------------------------
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VENDOR "${VELT_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME velt-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  # The archive's name says the oldest C library it runs with, when the
  # build was made for one (cmake/linux-sysroot.cmake).
  set(velt_linux_name velt-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
  if(CMAKE_SYSROOT)
    file(STRINGS ${CMAKE_SYSROOT}/usr/include/features.h velt_glibc_lines
         REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
    string(REGEX REPLACE ".*__GLIBC__[ \t]+([0-9]+).*" "\\1" velt_glibc_major "${velt_glibc_lines}")
    string(REGEX REPLACE ".*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1" velt_glibc_minor "${velt_glibc_lines}")
    string(APPEND velt_linux_name -glibc${velt_glibc_major}.${velt_glibc_minor})
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${velt_linux_name})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

  # Three Debian packages, one a component; generator-specific settings
  # (the DEB's component list) in cmake/VeltCPackOptions.cmake.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/VeltCPackOptions.cmake)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELT_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(velt_deb_about
      "velt is a library of formula functions for stock-charting programs: moving
averages, look-ahead extremes and markers, values stored from one call to the
next, calendar windows, and a hand-off to a companion program, each called
with one record of a security's bars.")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelt2)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Its shlibs: a program linked against libvelt.so.2 depends on libvelt2
  # of this version or later (dpkg-shlibdeps reads it). Only the runtime
  # package holds a shared library, so only it gets one.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/VeltDebTriggers.cmake)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "formula functions for stock charts - shared library
${velt_deb_about}
.
This package holds the shared library libvelt.so.2.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelt-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvelt2 (= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_DEV_DESCRIPTION "formula functions for stock charts - development files
${velt_deb_about}
.
This package holds what programs that call velt are built with: the C
header velt.h, the link libvelt.so, the CMake package (find_package(velt))
and the pkg-config file, and the function reference.")

  set(CPACK_DEBIAN_HOST_PACKAGE_NAME velt-host)
  set(CPACK_DEBIAN_HOST_PACKAGE_SECTION misc)
  # velt-host loads libvelt.so.2 when it starts, as the charting program
  # loads its formula library, so the dependency is not in its own headers.
  set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "libvelt2 (= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_HOST_DESCRIPTION "formula functions for stock charts - command-line host
${velt_deb_about}
.
velt-host runs the functions over bar files in CSV as the charting
program calls them: one security with its outputs, a screen of a folder
of securities, or a chart (an interactive page or an SVG). It describes
every function with a worked example, and comes with sample bars.")
endif()
include(CPack)
