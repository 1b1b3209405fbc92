#!/bin/sh
# The comparison of bench/check_answers.sh (bench/compare_answers.py) fed
# the outputs of two trees as their programs leave them: it must say SAME
# only where both sides ran every query and case to the end with the same
# answers, and name a crash, a missing case or other records found.
#
#   sh bench/check_answers_test.sh        (run by CTest as check_answers_compare)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
PY=${PY:-python3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/check-answers-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
failures=0

# The kit's outputs of one side: query q1 and q2 with the records' hashes.
kit_side() {
    side=$1 q2_hash=$2
    printf 'info\tlorvanex_timing\tx\nq1\t12\t\nq2\t7\t\n' >"$WORK/$side-10k.counts"
    printf 'q1\tAND("A","B")\tbroadened 0\toccurrences 30\ttree t\trecords 00000000000000aa\n' \
        >"$WORK/$side-10k.forms"
    printf 'q2\t"C"\tbroadened 0\toccurrences 9\ttree t\trecords %s\n' "$q2_hash" \
        >>"$WORK/$side-10k.forms"
    echo 0 >"$WORK/$side-10k.status"
}

# A differential run of every case to the end.
diff_side_whole() {
    side=$1
    cat >"$WORK/$side-diff.log" <<'EOF'
[==========] Running 3 tests from 1 test suite.
[ RUN      ] DiffSearchTest.StatementTable
[       OK ] DiffSearchTest.StatementTable (120 ms)
[ RUN      ] DiffSearchTest.SeededStatements
[       OK ] DiffSearchTest.SeededStatements (900 ms)
[ RUN      ] DiffSearchTest.EveryLayout
[       OK ] DiffSearchTest.EveryLayout (800 ms)
[==========] 3 tests from 1 test suite ran. (1820 ms total)
[  PASSED  ] 3 tests.
EOF
    echo 0 >"$WORK/$side-diff.status"
    printf 'vxci table\tPHRASE("lung cancer")\t5\t9\t0\t1f\n' >"$WORK/$side-diff.tsv"
}

# The same run crashed in its second case (AddressSanitizer aborts it).
diff_side_crashed() {
    side=$1
    cat >"$WORK/$side-diff.log" <<'EOF'
[==========] Running 3 tests from 1 test suite.
[ RUN      ] DiffSearchTest.StatementTable
[       OK ] DiffSearchTest.StatementTable (120 ms)
[ RUN      ] DiffSearchTest.SeededStatements
==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011
EOF
    echo "core_tests: killed by signal 6" >"$WORK/$side-diff.status"
    printf 'vxci table\tPHRASE("lung cancer")\t5\t9\t0\t1f\n' >"$WORK/$side-diff.tsv"
}

# expect NAME STATUS PATTERN: the comparison exits with STATUS and its
# output has a line matching PATTERN (grep -E).
expect() {
    name=$1 want=$2 pattern=$3
    got=0
    "$PY" "$HERE/compare_answers.py" "$WORK" this other 10000 0 >"$WORK/out" 2>&1 || got=$?
    if [ "$got" != "$want" ] || ! grep -Eq "$pattern" "$WORK/out"; then
        echo "FAILED: $name: exit $got (expected $want), output without /$pattern/:" >&2
        sed 's/^/    /' "$WORK/out" >&2
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

start_both() {
    rm -f "$WORK"/*
    : >"$WORK/notes"
    kit_side this 00000000000000bb
    kit_side other 00000000000000bb
    diff_side_whole this
    diff_side_whole other
}

start_both
expect "the same answers" 0 '^SAME'

start_both
diff_side_crashed this
expect "this tree crashed part way" 1 \
    'SeededStatements \| started, never ended \| OK'
expect "the crash's end is a difference" 1 \
    'how the test runs ended \| core_tests: killed by signal 6 \| 0'
expect "a case this tree never reached" 1 'EveryLayout \| not run \| OK'

start_both
diff_side_crashed other
expect "the other tree crashed part way" 1 'SeededStatements \| OK \| started, never ended'

start_both
kit_side this 00000000000000cc
expect "the same count, other records" 1 \
    'kit 10k records found \| q2 \| #00000000000000cc \| #00000000000000bb'

start_both
printf 'info\tlorvanex_timing\tx\nq1\t12\t\n' >"$WORK/this-10k.counts"
echo "query: killed by signal 11" >"$WORK/this-10k.status"
expect "the kit's query program crashed after q1" 1 'kit 10k \| q2 \| none \| 7'

start_both
rm -f "$WORK"/this-10k.* "$WORK"/other-10k.*
echo "build: exit 1" >"$WORK/this-10k.status"
echo "build: exit 1" >"$WORK/other-10k.status"
expect "neither side answered the kit" 1 'kit 10k \| queries answered \| none \| none'

start_both
echo "core_tests: exit 1" >"$WORK/this-diff.status"
echo "core_tests: exit 1" >"$WORK/other-diff.status"
expect "both sides' tests failed alike" 1 'how the test runs ended \| core_tests: exit 1'

start_both
printf 'vxci table\tOR("A","B")\t3\t3\t0\t2e\n' >>"$WORK/other-diff.tsv"
expect "an answer of one side only" 1 'OR\("A","B"\) \| none \| 3 / 3 / 0 #2e'

[ "$failures" = 0 ] || { echo "check_answers_test: $failures failed" >&2; exit 1; }
echo "check_answers_test: every case as expected"
