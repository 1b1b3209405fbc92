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

# The posting decoders' tests once more on each narrower processor path
# (core/dbfiles/postdec_path.h): the shards run them on the widest path the
# processor has, and the cases named EveryPath... run every path in one
# process against the plain path (the decoders' own lists, damaged lists,
# and a dozen statements of the differential search table in both layouts).
# The sweep of LARGE's lists (about 25 CPU seconds a path under the
# sanitizers) runs on the two paths whose decoding loops differ from the
# widest's (avx2: BMI2 and the bit deposit; plain); ssse3 differs from plain
# only in laying postings out. A path the processor lacks is reported as
# skipped.
if(TARGET core_tests AND NOT KV_WINDOWS)
  set(_kv_decoder_cases
      "PostdecPathTest.*:InvertTest.*:WrittenListTest.*:LargeInvertTest.*:InvertCorruptTest.*")
  set(_kv_every_path_cases
      "WrittenListTest.EveryPathDecodesAsThePlainPath:InvertCorruptTest.DamageIsFoundTheSameOnEveryPath")
  foreach(_path avx2 ssse3 plain)
    set(_cases ${_kv_decoder_cases})
    if(NOT _path STREQUAL "ssse3")
      string(APPEND _cases ":LargeSweepTest.*")
    endif()
    add_test(NAME core_tests.path_${_path}
             COMMAND core_tests --gtest_filter=${_cases}:-${_kv_every_path_cases})
    set_tests_properties(core_tests.path_${_path} PROPERTIES
      TIMEOUT 1200
      FIXTURES_REQUIRED kv_test_cache
      ENVIRONMENT "KV_DECODER_PATH=${_path};KV_TEST_CACHE=${CMAKE_BINARY_DIR}/test-cache"
      SKIP_REGULAR_EXPRESSION "decoder path ${_path} skipped")
  endforeach()
endif()
