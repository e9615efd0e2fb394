# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/release.sh runs both builds' packaging).
#
# Natively, under any prefix: lib/libvelt.so.2.16.0 with its SONAME link
# libvelt.so.2 and libvelt.so, include/velt.h, the CMake package
# (find_package(velt) gives velt::velt) in lib/cmake/velt, lib/pkgconfig/velt.pc,
# bin/velt-host, and the reference, README, LICENSE and samples in
# share/doc/velt. Packages: velt-2.16.0-Linux-x86_64.tar.gz and velt_2.16.0_amd64.deb.
#
# In the win32 build, one flat folder for the zip velt-2.16.0-win32.zip:
# velt.dll (stripped), velt.def, libvelt.dll.a, velt.h, velt-host.exe,
# functions.md, README.txt, LICENSE.txt, samples/ and SHA256SUMS.
include(CMakePackageConfigHelpers)

# The Linux release build (cmake/linux-sysroot.cmake) links the C++ run time
# into the library and velt-host, for systems whose own libstdc++ is older
# than this compiler's.
# That run time refers to C library symbols that older C libraries lack:
# cmake/cxx_runtime_compat.c defines those that this one lacks.
option(VELT_STATIC_CXX_RUNTIME "Link the C++ run time into libvelt.so and velt-host" OFF)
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
  foreach(target velt velt-host)
    target_link_options(${target} PRIVATE -static-libstdc++)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:velt_cxx_runtime_compat>)
  endforeach()
endif()

# Installing and packaging take what is built and build nothing themselves,
# so that a package test never relinks a library that other tests are using.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(velt_doc_files ${CMAKE_SOURCE_DIR}/docs/functions.md ${CMAKE_SOURCE_DIR}/LICENSE)

if(WIN32)
  install(TARGETS velt velt-host RUNTIME DESTINATION . ARCHIVE DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/generated/velt.def ${CMAKE_SOURCE_DIR}/include/velt.h
                ${CMAKE_SOURCE_DIR}/docs/functions.md DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/docs/README-windows.txt.in ${CMAKE_BINARY_DIR}/generated/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/generated/README.txt DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples DESTINATION .)
  # Last: the checksums of everything above, as sha256sum -c reads them.
  install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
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
  install(TARGETS velt EXPORT veltTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS velt-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/include/velt.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # The CMake package, relocatable: it finds the library beside itself.
  set(velt_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velt)
  install(EXPORT veltTargets NAMESPACE velt:: DESTINATION ${velt_cmake_dir})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/veltConfig.cmake.in
    ${CMAKE_BINARY_DIR}/generated/veltConfig.cmake INSTALL_DESTINATION ${velt_cmake_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/veltConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/generated/veltConfig.cmake
                ${CMAKE_BINARY_DIR}/generated/veltConfigVersion.cmake
          DESTINATION ${velt_cmake_dir})

  # pkg-config, relocatable too: the prefix is found from the file's place.
  set(velt_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH velt_pc_to_prefix /root/${velt_pc_dir} /root)
  string(REGEX REPLACE "/$" "" velt_pc_to_prefix "${velt_pc_to_prefix}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velt.pc.in ${CMAKE_BINARY_DIR}/generated/velt.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/generated/velt.pc DESTINATION ${velt_pc_dir})

  install(FILES ${velt_doc_files} ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- CPack ---------------------------------------------------------------------
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VENDOR "${VELT_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "velt: formula functions for a stock-charting program")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME velt-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME velt-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELT_VENDOR}")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "formula functions for a stock-charting program
libvelt.so with its C header, CMake and pkg-config files, the command-line
host velt-host and the function reference.")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
