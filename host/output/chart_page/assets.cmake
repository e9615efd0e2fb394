# The chart page built into velt-host: its template, its script and the
# charting library, as string constants in the generated header
# host/output/chart_page_assets.h. The library comes from node_modules here, which
# `npm ci` fills from package-lock.json (scripts/bootstrap.sh runs it);
# without it velt-host still builds, and refuses to write a page.
set(velt_page_dir ${CMAKE_CURRENT_LIST_DIR})
set(velt_page_library
    ${velt_page_dir}/node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js)
set(velt_page_inputs ${velt_page_dir}/page.html ${velt_page_dir}/page.js ${velt_page_dir}/embed.cmake)
if(EXISTS ${velt_page_library})
  list(APPEND velt_page_inputs ${velt_page_library})
else()
  message(WARNING "velt-host is built without its chart page: Lightweight Charts is not in "
                  "${velt_page_dir}/node_modules (scripts/bootstrap.sh, or npm ci there, then configure again)")
endif()
set(velt_page_header ${CMAKE_CURRENT_BINARY_DIR}/generated/host/output/chart_page_assets.h)
add_custom_command(OUTPUT ${velt_page_header}
  COMMAND ${CMAKE_COMMAND} -DOUT=${velt_page_header} -DTEMPLATE=${velt_page_dir}/page.html
          -DLIBRARY=${velt_page_library} -DSCRIPT=${velt_page_dir}/page.js
          -P ${velt_page_dir}/embed.cmake
  DEPENDS ${velt_page_inputs}
  COMMENT "Building the chart page into velt-host"
  VERBATIM)
target_sources(velt-host PRIVATE ${velt_page_header})
target_include_directories(velt-host PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
