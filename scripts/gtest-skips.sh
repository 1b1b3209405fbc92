#!/usr/bin/env bash
# Runs a GoogleTest program for CTest and says what its skips mean, where
# CTest alone would report a program whose every case skipped as passed.
#
#   gtest-skips.sh [--skip-fails] -- PROGRAM [ARGUMENTS...]
#
# The program's output passes through; then, if it ended with status 0:
#   - no case ran (a filter that matches nothing): the test fails;
#   - --skip-fails (the run has everything the cases need, as the test
#     command provides it): a case that skipped fails the test, named;
#   - otherwise, when every case that ran skipped, the output ends with
#     "gtest-skips: every case skipped", which the test's
#     SKIP_REGULAR_EXPRESSION turns into a skipped test.
# A program that fails or crashes fails the test with its own status.
set -uo pipefail
skip_fails=0
while [ $# -gt 0 ]; do
  case $1 in
    --skip-fails) skip_fails=1; shift ;;
    --) shift; break ;;
    *) echo "gtest-skips.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: gtest-skips.sh [--skip-fails] -- PROGRAM [ARGUMENTS...]" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || exit "$status"

# GoogleTest's summary: "[==========] N tests from M test suites ran.",
# "[  PASSED  ] N tests.", "[  SKIPPED ] N tests, listed below:" and one
# "[  SKIPPED ] Suite.Case" line per skipped case (under Wine with \r\n).
summary_count() {
  tr -d '\r' <"$log" | sed -n "s/^$1 \([0-9][0-9]*\) tests\{0,1\}$2.*/\1/p" | tail -n 1
}
ran=$(summary_count '\[==========\]' ' from .* ran\.')
passed=$(summary_count '\[  PASSED  \]' '\.')
skipped=$(summary_count '\[  SKIPPED \]' ', listed below:')
ran=${ran:-0} passed=${passed:-0} skipped=${skipped:-0}

if [ "$ran" = 0 ]; then
  echo "gtest-skips: no case ran (does the filter name any?): a failure" >&2
  exit 1
fi
if [ "$skipped" != 0 ] && [ "$skip_fails" = 1 ]; then
  echo "gtest-skips: $skipped of $ran cases skipped where this run has what they need: a failure" >&2
  tr -d '\r' <"$log" | grep -E '^\[  SKIPPED \] [^ ]+\.[^ ]+$' | sed 's/^/    /' >&2
  exit 1
fi
if [ "$skipped" = "$ran" ] && [ "$passed" = 0 ]; then
  echo "gtest-skips: every case skipped"
fi
exit 0
