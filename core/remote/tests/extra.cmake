# The remote client's tests start the fake NEB server: natively the program
# built here, under Wine the native program built with the host compiler,
# found through KV_FAKENEB (the run fails without it).
if(TARGET core_tests)
  if(KV_WINDOWS)
    if(TARGET kvfakeneb_host)
      add_dependencies(core_tests kvfakeneb_host)
    endif()
    set_property(TEST core_tests APPEND PROPERTY ENVIRONMENT "KV_FAKENEB=${KV_FAKENEB_PROGRAM}")
  elseif(TARGET kvfakeneb)
    add_dependencies(core_tests kvfakeneb)
    target_compile_definitions(core_tests PRIVATE KV_FAKENEB_FILE="$<TARGET_FILE:kvfakeneb>")
  endif()
endif()
