#!/usr/bin/env bash
# scripts/gtest-skips.sh fed the endings a GoogleTest program's run can
# have (as a program under Wine prints them, \r\n included): a run whose
# every case skipped must say so for CTest to report it skipped, and fail
# where the skips are failures; a failure or a crash is never a skip.
#
#   bash scripts/gtest-skips_test.sh       (run by CTest as gtest_skips_rule)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/gtest-skips-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# Outputs of a program, by name; each is printed by "program NAME STATUS".
cat >"$work/all_skipped" <<'EOF'
[==========] Running 2 tests from 1 test suite.
[ RUN      ] PrintTest.PrintsTheRecords
apptest.cpp(40): Skipped
no test printer in this Wine prefix (see kvtestprinter)
[  SKIPPED ] PrintTest.PrintsTheRecords (12 ms)
[ RUN      ] PrintTest.PrintsOnePage
[  SKIPPED ] PrintTest.PrintsOnePage (10 ms)
[==========] 2 tests from 1 test suite ran. (22 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] PrintTest.PrintsTheRecords
[  SKIPPED ] PrintTest.PrintsOnePage
EOF
cat >"$work/one_skipped" <<'EOF'
[==========] Running 2 tests from 2 test suites.
[ RUN      ] PrintTest.PrintsTheRecords
[       OK ] PrintTest.PrintsTheRecords (3012 ms)
[ RUN      ] ServedDebnTest.TheServedSample
[  SKIPPED ] ServedDebnTest.TheServedSample (10 ms)
[==========] 2 tests from 2 test suites ran. (3022 ms total)
[  PASSED  ] 1 test.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] ServedDebnTest.TheServedSample
EOF
cat >"$work/all_passed" <<'EOF'
[==========] Running 1 test from 1 test suite.
[ RUN      ] PrintTest.PrintsTheRecords
[       OK ] PrintTest.PrintsTheRecords (3012 ms)
[==========] 1 test from 1 test suite ran. (3012 ms total)
[  PASSED  ] 1 test.
EOF
cat >"$work/failed_and_skipped" <<'EOF'
[==========] Running 2 tests from 1 test suite.
[ RUN      ] PrintTest.PrintsTheRecords
[  FAILED  ] PrintTest.PrintsTheRecords (3012 ms)
[ RUN      ] PrintTest.PrintsOnePage
[  SKIPPED ] PrintTest.PrintsOnePage (10 ms)
[==========] 2 tests from 1 test suite ran. (3022 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] PrintTest.PrintsOnePage
[  FAILED  ] 1 test, listed below:
[  FAILED  ] PrintTest.PrintsTheRecords
EOF
cat >"$work/crashed" <<'EOF'
[==========] Running 2 tests from 1 test suite.
[ RUN      ] PrintTest.PrintsTheRecords
[  SKIPPED ] PrintTest.PrintsTheRecords (10 ms)
[ RUN      ] PrintTest.PrintsOnePage
EOF
cat >"$work/none_ran" <<'EOF'
Note: Google Test filter = NoSuchTest.*
[==========] Running 0 tests from 0 test suites.
[==========] 0 tests from 0 test suites ran. (0 ms total)
[  PASSED  ] 0 tests.
EOF
sed 's/$/\r/' "$work/all_skipped" >"$work/all_skipped_crlf"

# expect NAME STATUS SKIP_LINE OPTION OUTPUT PROGRAM_STATUS: the wrapper
# around a program printing OUTPUT and ending with PROGRAM_STATUS exits
# with STATUS and prints "every case skipped" exactly when SKIP_LINE is yes.
expect() {
  local name=$1 want=$2 skip_line=$3 option=$4 output=$5 program_status=$6 got=0 said=no
  bash "$here/gtest-skips.sh" $option -- \
    sh -c 'cat "$1"; exit "$2"' program "$work/$output" "$program_status" >"$work/out" 2>&1 || got=$?
  grep -q '^gtest-skips: every case skipped$' "$work/out" && said=yes
  if [ "$got" != "$want" ] || [ "$said" != "$skip_line" ]; then
    echo "FAILED: $name: exit $got (expected $want), skip line: $said (expected $skip_line)" >&2
    sed 's/^/    /' "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

expect "every case skipped: reported skipped" 0 yes "" all_skipped 0
expect "every case skipped, under Wine's line ends" 0 yes "" all_skipped_crlf 0
expect "every case skipped where the run has what they need" 1 no --skip-fails all_skipped 0
expect "one case of two skipped: passed" 0 no "" one_skipped 0
expect "one case of two skipped where it must not" 1 no --skip-fails one_skipped 0
expect "every case passed" 0 no --skip-fails all_passed 0
expect "a failure beside a skip stays a failure" 1 no "" failed_and_skipped 1
expect "a crash after a skip stays a failure" 134 no "" crashed 134
expect "a filter that names no case" 1 no "" none_ran 0

[ "$failures" = 0 ] || { echo "gtest-skips_test: $failures failed" >&2; exit 1; }
echo "gtest-skips_test: every case as expected"
