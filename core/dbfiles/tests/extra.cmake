# The graphics tests decode TIFF fixtures made by netpbm and libtiff-tools
# (tools/tifffix): natively at test time through the generator's library,
# on the Windows side from the directory the build made.
if(TARGET core_tests)
  if(TARGET kv_tifffix)
    target_link_libraries(core_tests PRIVATE kv_tifffix)
  endif()
  if(TARGET kv_tiff_fixtures)
    add_dependencies(core_tests kv_tiff_fixtures)
  endif()
endif()
