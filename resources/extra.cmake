# The native build has no language library to load strings from: the core's
# texts are compiled in, generated from the same resource scripts that build
# KVR_ENU.DLL. The table is regenerated whenever a script changes (the
# scripts are configure dependencies, so the build re-runs this step).
if(NOT KV_WINDOWS)
  # Every script whose texts the portable libraries look up by core code.
  set(KV_STRING_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/core_errors.rc ${CMAKE_CURRENT_LIST_DIR}/text.rc)
  set(KV_STRING_TABLE ${CMAKE_BINARY_DIR}/generated/core_strings.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${KV_STRING_SCRIPTS} ${CMAKE_CURRENT_LIST_DIR}/gen_strings.cmake)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${KV_STRING_TABLE} "-DINPUTS=${KV_STRING_SCRIPTS}"
            -P ${CMAKE_CURRENT_LIST_DIR}/gen_strings.cmake
    RESULT_VARIABLE _kv_strings_result)
  if(NOT _kv_strings_result EQUAL 0)
    message(FATAL_ERROR "Generating the native string table failed")
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_CORE_EXTRA_SOURCES ${KV_STRING_TABLE})
endif()
