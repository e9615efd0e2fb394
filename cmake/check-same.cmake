# Fails when a file made by the build differs from the one committed.
#   -DGENERATED=path -DCOMMITTED=path
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED} ${COMMITTED}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${COMMITTED} is not what the build makes (${GENERATED}); "
                      "cmake --build build/native --target velt_reference writes it anew")
endif()
