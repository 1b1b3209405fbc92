# Shared build rules: source globbing by directory with the platform suffix
# rule, warnings, sanitizers, GoogleTest on both sides, test registration.
#
# Platform suffixes: foo_posix.cpp / foo_posix_test.cpp build only natively,
# foo_win32.cpp / foo_win32_test.cpp only for Windows.

# Debug information costs a MinGW build a sixth of its compile time and most
# of its link time (the Windows core_tests took over a minute to link with
# it): the test command builds its Windows tree without it. Its native tree
# keeps line tables only (LINES, -g1): sanitizer reports still name the file
# and line of every frame, and the optimised volume builder compiles a third
# faster without the variable locations. Developers keep full information
# (ON, the default).
set(KV_DEBUG_INFO ON CACHE STRING "Debug information in Debug builds: ON, LINES or OFF")
set_property(CACHE KV_DEBUG_INFO PROPERTY STRINGS ON LINES OFF)
if(KV_DEBUG_INFO STREQUAL "LINES")
  add_compile_options($<$<CONFIG:Debug>:-g1>)
elseif(NOT KV_DEBUG_INFO)
  add_compile_options(-g0)
endif()

# The test command (scripts/test.sh) provides everything the tests need: the
# print tests' printer, the native fake server. There a case that skips for
# want of one is a failure (scripts/gtest-skips.sh --skip-fails); elsewhere
# a test whose every case skipped is reported skipped.
option(KV_CI "Tests have everything they need: a test case that skips fails" OFF)

option(KV_UNITY_TESTS "Compile test programs several files to a translation unit" ON)
set(KV_UNITY_BATCH 16 CACHE STRING "Test files compiled to one translation unit")

if(NOT KV_WINDOWS)
  # Native side: sanitizers on everything we build (libraries, tools, tests).
  option(KV_SANITIZE "Build with AddressSanitizer and UBSan" ON)
  option(KV_TEST_EACH_CASE "Register every native test case as its own CTest test" OFF)
  set(KV_TEST_SHARDS 2 CACHE STRING "CTest tests per native test program (SHARDS overrides)")
  if(KV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
else()
  # Windows side: the MinGW runtime DLLs travel beside our binaries.
  foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(COPY ${_path} DESTINATION ${CMAKE_BINARY_DIR}/bin)
  endforeach()
  find_file(KV_WINPTHREAD_DLL libwinpthread-1.dll
            PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin NO_DEFAULT_PATH)
  if(KV_WINPTHREAD_DLL)
    file(COPY ${KV_WINPTHREAD_DLL} DESTINATION ${CMAKE_BINARY_DIR}/bin)
  endif()
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# kv_precompile(<target> <header>...): the target's sources compile against
# these system headers precompiled once (Windows libraries whose every source
# takes <windows.h> and the standard library's heavy headers: parsing them was
# most of each file's compile). -DKV_PCH=OFF compiles without, to check that
# every file includes what it uses.
option(KV_PCH "Precompile the system headers the Windows libraries share" ON)
function(kv_precompile target)
  if(KV_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Our own code builds with warnings on; third-party code does not get these.
function(kv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # Operations records are filled from one constexpr template each: an
  # operation left out of a template must stop the build, not leave a null
  # pointer to be called later.
  target_compile_options(${target} PRIVATE -Werror=missing-field-initializers)
  # GCC 12's -Wrestrict, with optimisation on, warns inside std::string's own
  # code wherever a string is built from a literal ("." + name, even s = ".");
  # every such warning in our tree was one of these false positives, so an
  # optimised build turns it off rather than having the sites rewritten.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-restrict>)
endfunction()

# kv_platform_filter(<list-var>): drops files meant for the other platform.
function(kv_platform_filter var)
  set(_files ${${var}})
  if(KV_WINDOWS)
    list(FILTER _files EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER _files EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  set(${var} ${_files} PARENT_SCOPE)
endfunction()

# kv_glob_sources(<out-var> <dir>...): the .cpp files of each directory
# (not recursive: tests/ and sub-modules stay out) for this platform.
function(kv_glob_sources var)
  set(_all)
  foreach(_dir ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${_dir}/*.cpp)
    list(APPEND _all ${_found})
  endforeach()
  kv_platform_filter(_all)
  set(${var} ${_all} PARENT_SCOPE)
endfunction()

function(kv_find_gtest)
  if(KV_WINDOWS)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # googletest's own build defines the GTest:: aliases.
  else()
    find_package(GTest REQUIRED)
    if(NOT TARGET GTest::gmock)
      find_library(KV_GMOCK_LIB gmock REQUIRED)
      add_library(GTest::gmock UNKNOWN IMPORTED)
      set_target_properties(GTest::gmock PROPERTIES IMPORTED_LOCATION ${KV_GMOCK_LIB})
    endif()
  endif()
endfunction()

# kv_add_test_executable(<name> DIRS <dir>... LIBS <lib>... [SHARDS <n>]
#                        [PICTURES <VARIABLE>=<file.bmp>...]): one test program
# from every tests/*.cpp of the given directories, registered with CTest. On
# the native side the program runs as <n> CTest tests (default
# KV_TEST_SHARDS), each a share of its cases; under Wine it is one CTest test,
# to keep Wine start-ups few. PICTURES: the pictures its cases take of real
# windows, each named by an environment variable, land in artifacts/ of the
# build tree (kept by the test command).
function(kv_add_test_executable name)
  cmake_parse_arguments(ARG "WINDOWS" "SHARDS" "DIRS;LIBS;PICTURES" ${ARGN})
  set(_srcs)
  foreach(_dir ${ARG_DIRS})
    file(GLOB _found CONFIGURE_DEPENDS ${_dir}/tests/*.cpp)
    list(APPEND _srcs ${_found})
  endforeach()
  kv_platform_filter(_srcs)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  # Test files are compiled sixteen to a translation unit (a unity build):
  # GoogleTest's headers are most of a test file's compile time. So names in
  # a test file's anonymous namespace must differ from every other test
  # file's of the program; a file whose helpers share a common name keeps
  # them in a namespace named after the file.
  if(KV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH})
    if(KV_WINDOWS)
      # Sixteen test files exceed the 32,768 sections a COFF object holds.
      target_compile_options(${name} PRIVATE -Wa,-mbig-obj)
    endif()
  endif()
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(KV_WINDOWS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    # Programs that click and type into real windows take turns on the one
    # virtual display: a window of another program coming to the front
    # between a test's button-down and button-up cancels the press.
    if(ARG_WINDOWS)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kv_display)
    endif()
    kv_test_pictures(${name} ${ARG_PICTURES})
  elseif(KV_TEST_EACH_CASE)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT 300)
  else()
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS ${KV_TEST_SHARDS})
    endif()
    kv_add_test_shards(${name} ${ARG_SHARDS})
  endif()
endfunction()

# kv_test_pictures(<test> <VARIABLE>=<file.bmp>...): the test writes each
# picture to artifacts/<file.bmp> of the build tree (a Windows path, as Wine
# sees it), named by its variable.
function(kv_test_pictures test)
  if(NOT ARGN)
    return()
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)
  string(REPLACE "/" "\\" _dir "Z:${CMAKE_BINARY_DIR}/artifacts")
  foreach(_picture ${ARGN})
    string(REPLACE "=" "=${_dir}\\" _entry "${_picture}")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${_entry}")
  endforeach()
endfunction()

# A native test program runs as <shards> CTest tests, every shard a share of
# the program's cases in one process (GoogleTest's own sharding). A sanitized
# program takes about a second of CPU just to start, so one process per case
# would cost more than most of the cases themselves; the shards keep the cores
# busy. -DKV_TEST_EACH_CASE=ON registers every case as its own CTest test
# instead (to run one case by name with ctest -R).
function(kv_add_test_shards name shards)
  foreach(_shard RANGE 1 ${shards})
    math(EXPR _index "${_shard} - 1")
    add_test(NAME ${name}.shard${_shard} COMMAND ${name})
    set_tests_properties(${name}.shard${_shard} PROPERTIES
      TIMEOUT 1200
      FIXTURES_REQUIRED kv_test_cache
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_index};KV_TEST_CACHE=${CMAKE_BINARY_DIR}/test-cache")
  endforeach()
endfunction()

# kv_include_extra(<dir>...): a directory may carry an extra.cmake for what
# globbing cannot express (test modules, generated sources); its owner keeps it.
macro(kv_include_extra)
  foreach(_dir ${ARGN})
    if(EXISTS ${_dir}/extra.cmake)
      include(${_dir}/extra.cmake)
    endif()
  endforeach()
endmacro()
