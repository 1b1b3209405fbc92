#!/usr/bin/env bash
# The format check: every C and C++ source we keep is as clang-format
# (.clang-format) writes it. Prints the files that differ and exits 1 when
# there is one; `scripts/check_format.sh --fix` rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is not installed" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i
  exit 0
fi

differ=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$differ" ]; then
  echo "Files not formatted as .clang-format says (scripts/check_format.sh --fix):"
  echo "$differ"
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format writes them"
