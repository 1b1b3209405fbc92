#!/usr/bin/env bash
# The whole test run, from a fresh Debian machine as root: installs what is
# missing, builds the native tree (sanitizers) and the Windows tree (MinGW-w64),
# runs the native suite, then the Windows suite under Wine on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

packages=(cmake make ninja-build g++ googletest libgtest-dev libgmock-dev libcrypt-dev
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 xvfb xauth
          netpbm libtiff-tools clang-format ghostscript python3)
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

# Each phase is stamped with the seconds since the start and the processor
# time (user, system) its commands used so far, so a run's log shows where the
# time goes and what it would take on fewer cores (scripts/ctest_cpu.py
# gives each test's own CPU seconds).
cpu_times=$(mktemp)
phase() {
  times >"$cpu_times"  # in this shell: the second line is the children's
  echo "== $1 (${SECONDS} s; CPU $(tail -n 1 "$cpu_times"))"
}

# The native tree builds with Ninja when it is there: make
# spent a minute and a half of CPU per native build on its own processes
# (recursive makes, dependency scans, progress lines). The Windows tree stays
# with make until its resource and host-compiler steps have been tried
# under Ninja. A tree left by the other generator is made afresh.
configure() {
  local tree=$1 generator=$2
  shift 2
  if [ -f "$tree/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$tree/CMakeCache.txt"; then
    rm -rf "$tree"
  fi
  cmake -G "$generator" -S . -B "$tree" "$@" >/dev/null
}
fast_generator="Unix Makefiles"
if command -v ninja >/dev/null; then fast_generator=Ninja; fi

native=build/ci-native
win=build/ci-win

phase "layer check"
bash scripts/check_layers.sh
phase "format check"
bash scripts/check_format.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

phase "native build"
configure "$native" "$fast_generator" -DCMAKE_BUILD_TYPE=Debug -DKV_DEBUG_INFO=LINES
cmake --build "$native" -j"$jobs"

# Every benchmark is built in the native tree; a smoke run of one on a
# small database shows it runs through, under the sanitizers (its figures
# are not looked at). Figures come from an optimised tree without
# sanitizers, which bench/check_answers.sh and the benchmarks' own
# instructions build: the test run no longer compiles the core and the
# volume builder a second time, optimised, for this run (330 CPU seconds).
"$native"/bin/bench_postings --records=2000 --runs=1 >/dev/null

# Without debug information: cheaper compiles and links, and nothing in the
# test run reads it (-DKV_DEBUG_INFO=ON brings it back).
phase "windows build"
# The program's test of the served sample runs the native tree's fake
# server (it serves volumes through the native core). This run provides
# what every test needs (that server, the print prefix's printer): KV_CI
# makes a case that skips for want of them a failure.
configure "$win" "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DKV_DEBUG_INFO=OFF -DKV_CI=ON \
          -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
          -DKV_NATIVE_FAKENEB="$root/$native/bin/kvfakeneb"
cmake --build "$win" -j"$jobs"

# One Wine prefix per run, inside the build tree (and one for the print
# tests, which install a printer in theirs).
rm -rf "$win/wineprefix" "$win/wineprefix.lock" "$win/wineprefix-print" "$win/wineprefix-print.lock" \
       "$win/print-spool"

# The two suites run side by side. The Windows suite mostly waits on
# windows under Wine (the program's tests run alone, RUN_SERIAL, and wait
# for windows to settle: app_tests' first 26 cases took a minute and a few
# CPU seconds), leaving the processors idle; the native suite takes them. Both
# at the same priority, as on a busy machine: a lower one would starve the
# native tests that time a fake server's replies while the Windows core
# suite computes. The native suite's output follows the Windows suite's.
status=0
phase "native tests beside the windows tests (Wine)"
native_log=$native/native-tests.log
ctest --test-dir "$native" -j"$jobs" --output-on-failure >"$native_log" 2>&1 &
native_tests=$!

# The Windows tests keep the pictures they take of real windows (not
# compared) in $win/artifacts/, with PNG copies beside them.
rm -rf "$win/artifacts"
mkdir -p "$win/artifacts"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$win" -j"$jobs" --output-on-failure || status=1
if command -v python3 >/dev/null; then python3 scripts/bmp_to_png.py "$win"/artifacts/*.bmp; fi
echo "pictures kept: $(ls "$win"/artifacts/*.bmp 2>/dev/null | wc -l) in $win/artifacts"

phase "windows tests done; the native tests (their output, $native_log)"
wait "$native_tests" || status=1
cat "$native_log"
phase "done"
exit $status
