# The Linux release build: this machine's GCC against an older system's C
# library, so that libvelt.so and velt-host run on that system and every one
# after it. VELT_SYSROOT (a cache variable, or the environment variable of
# that name) is the older system's root folder, such as a Debian 11 system
# made with debootstrap that holds libc6-dev and libcsv-dev
# (scripts/release.sh makes one).
#
# The C library's headers and libraries then come from the sysroot; the C++
# headers and the C++ run time stay this compiler's own, and
# VELT_STATIC_CXX_RUNTIME (cmake/VeltInstall.cmake) links that run time into
# the binaries, since the older system's libstdc++ lacks what they use. A
# symbol the older C library lacks fails the link: nothing newer gets in.
set(VELT_SYSROOT "$ENV{VELT_SYSROOT}" CACHE PATH "The root folder of the oldest system to run on")
# The checks' scratch projects read this file again: they get it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELT_SYSROOT)
if(NOT VELT_SYSROOT OR NOT EXISTS "${VELT_SYSROOT}/usr/include/stdio.h")
  message(FATAL_ERROR "VELT_SYSROOT ('${VELT_SYSROOT}') is no system root with the C library's "
                      "headers (scripts/release.sh makes one)")
endif()
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_SYSROOT "${VELT_SYSROOT}")

# GCC looks for its start files and the multiarch libraries beside itself
# first (/usr/lib/x86_64-linux-gnu), which is this machine's newer C library:
# -B and -L put the sysroot's ahead of them.
# With Debian's hardening of released binaries: the C library's checked
# functions, and a global offset table that is read-only once loaded.
set(velt_sysroot_libdir "${VELT_SYSROOT}/usr/lib/x86_64-linux-gnu")
set(velt_link_flags "-B${velt_sysroot_libdir}/ -L${velt_sysroot_libdir} -Wl,-z,relro -Wl,-z,now")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${velt_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${velt_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${velt_link_flags}")
set(CMAKE_C_FLAGS_INIT "-D_FORTIFY_SOURCE=2")
set(CMAKE_CXX_FLAGS_INIT "-D_FORTIFY_SOURCE=2")

# Libraries and headers from the sysroot only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(VELT_STATIC_CXX_RUNTIME ON CACHE BOOL "Link the C++ run time into every program and library")
