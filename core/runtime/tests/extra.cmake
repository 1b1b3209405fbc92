# Test component modules for LoadComponentModule, built beside the test
# program; the tests find them by the file names passed below (a bare name
# on Windows, where the program's directory is searched first).
set(_kv_testmodule_dir ${CMAKE_CURRENT_LIST_DIR}/testmodule)
foreach(_kv_mod kv_testmodule kv_noentry)
  if(_kv_mod STREQUAL "kv_testmodule")
    add_library(${_kv_mod} MODULE ${_kv_testmodule_dir}/testmodule.cpp)
  else()
    add_library(${_kv_mod} MODULE ${_kv_testmodule_dir}/noentry.cpp)
  endif()
  set_target_properties(${_kv_mod} PROPERTIES PREFIX "")
endforeach()

if(TARGET core_tests)
  add_dependencies(core_tests kv_testmodule kv_noentry)
  if(KV_WINDOWS)
    target_compile_definitions(core_tests PRIVATE
      KV_TESTMODULE_FILE="$<TARGET_FILE_NAME:kv_testmodule>"
      KV_NOENTRY_FILE="$<TARGET_FILE_NAME:kv_noentry>")
    # The Windows tests read the core's texts from the language library.
    if(TARGET KVR_ENU)
      add_dependencies(core_tests KVR_ENU)
    endif()
  else()
    target_compile_definitions(core_tests PRIVATE
      KV_TESTMODULE_FILE="$<TARGET_FILE:kv_testmodule>"
      KV_NOENTRY_FILE="$<TARGET_FILE:kv_noentry>")
  endif()
endif()
