# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS, with
# CPACK_PACKAGE_FILES the packages made). CPack's DEB generator gives a
# package with a shared library in /usr/lib maintainer scripts whose one
# command is ldconfig; Debian runs ldconfig through its trigger instead
# (libvelt2 declares it: packaging/triggers), and lintian warns about the
# scripts. This takes those scripts out of each .deb that has the trigger
# and packs it again with dpkg-deb. A script that does anything else stays,
# and so does the package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
  endif()
  set(changed FALSE)
  if(EXISTS ${tree}/DEBIAN/triggers)
    file(READ ${tree}/DEBIAN/triggers triggers)
    foreach(script postinst postrm)
      if(NOT triggers MATCHES "activate-noawait ldconfig" OR NOT EXISTS ${tree}/DEBIAN/${script})
        continue()
      endif()
      file(READ ${tree}/DEBIAN/${script} text)
      if(text MATCHES "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n*$")
        file(REMOVE ${tree}/DEBIAN/${script})
        set(changed TRUE)
      endif()
    endforeach()
  endif()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
                    OUTPUT_QUIET RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "dpkg-deb cannot pack ${package} again")
    endif()
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
