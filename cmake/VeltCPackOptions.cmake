# Read by CPack for each generator it runs (CPACK_PROJECT_CONFIG_FILE): the
# Debian packages are the runtime, dev and host components, each with its
# own /usr/share/doc; the archive is the whole install as it is. Each
# package's description starts with its own summary line, so the project's
# summary stays out of the Debian packages.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL runtime dev host)
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
