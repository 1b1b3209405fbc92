# The object layer's remote tests start the fake NEB server: natively the
# program built here, under Wine the native program built with the host
# compiler, found through KV_FAKENEB.
if(TARGET wrap_tests)
  if(KV_WINDOWS)
    if(TARGET kvfakeneb_host)
      add_dependencies(wrap_tests kvfakeneb_host)
    endif()
    set_property(TEST wrap_tests APPEND PROPERTY ENVIRONMENT "KV_FAKENEB=${KV_FAKENEB_PROGRAM}")
  elseif(TARGET kvfakeneb)
    add_dependencies(wrap_tests kvfakeneb)
    target_compile_definitions(wrap_tests PRIVATE KV_FAKENEB_FILE="$<TARGET_FILE:kvfakeneb>")
  endif()
endif()
