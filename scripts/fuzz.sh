#!/usr/bin/env bash
# Fuzzing on demand: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds the fuzz tree build/fuzz (clang with libFuzzer, AddressSanitizer and
# UBSan; installs Debian's clang and libclang-rt-14-dev when missing), writes
# the seed corpora with kvfuzzseeds, then runs each target (all of them when
# none is named) for SECONDS (default 60) over its corpus build/fuzz/corpus/
# <target>, its seeds and its kept reproducers fuzz/regress/<target>/. A
# crash, hang, leak or memory blow-up is minimised and kept in
# fuzz/regress/<target>/ (commit it with the fix: the test command replays
# it from then on). Named targets build alone (KV_FUZZ_JOBS build jobs, default
# 2); KV_FUZZ_NO_BUILD=1 runs the tree and seeds as they are (several runs side
# by side); KV_FUZZ_RUNS=N ends a target's run after N executions too, if
# that comes before SECONDS. Dictionaries of the text grammars:
# fuzz/dict/<target>.dict. SECONDS 0 only builds and writes the seeds (for
# KV_FUZZ_NO_BUILD runs after it).
#
# A campaign: KV_FUZZ_CORES=K runs K targets at a time (one process, one core
# each; default 1). The summary gives per target the executions, the seconds,
# the executions per second (of the wall clock, and of the processor time
# the target had: on a busy machine the second shows the target's own
# speed), the coverage and the crashes kept, then the totals; it is printed and written to build/fuzz/summary.txt (KV_FUZZ_SUMMARY
# names another file). Each target's libFuzzer log: build/fuzz/logs/<target>.log.
#
# The targets run with a quarantine of 16 MB (ASan's default of 256 MB makes
# every allocation touch fresh pages, which halves the speed of the targets
# that open a database per input): a use after free is still caught within
# an input and several after it. Allocations keep 5 frames of their caller
# (ASan's 30 cost a tenth of a volume target's time; a kept reproducer
# replayed in the native tree shows the whole stack). ASAN_OPTIONS given add
# to and override these.
#
# libFuzzer's entropic schedule is off (KV_FUZZ_ENTROPIC=1 turns it on): the
# bookkeeping of its rare features took a quarter to a half of a volume
# target's time, and runs side by side with it on and off reached the same
# coverage in the same time. Inputs are at most 8,192 bytes (every seed but
# the outsized ones fits; the targets cut typed statements shorter still),
# except for the targets named *_long, which take the outsized seeds whole.
#
# The targets' scratch files (the volumes they build, the files some of them
# write per input) go to /dev/shm when it is there and TMPDIR is not set: on
# a busy disk the history, tag file and link targets otherwise spend most of
# their time waiting for their writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

if ! command -v clang++ >/dev/null ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get install -y clang libclang-rt-14-dev
fi

tree=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ $# -gt 0 ]; then
  build_targets=("${@/#/fuzz_}")
else
  build_targets=(fuzz_targets)
fi
if [ -z "${KV_FUZZ_NO_BUILD:-}" ]; then
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKV_SANITIZE=OFF -DKV_FUZZ=ON "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$tree" -j"${KV_FUZZ_JOBS:-2}" --target "${build_targets[@]}" kvfuzzseeds
fi
[ -n "${KV_FUZZ_NO_BUILD:-}" ] || "$tree/bin/kvfuzzseeds" "$tree/seeds"
[ "$seconds" -gt 0 ] || exit 0
if [ $# -eq 0 ]; then
  set -- $(cd "$tree/bin" && ls fuzz_* | sed 's/^fuzz_//')
fi

export ASAN_OPTIONS="quarantine_size_mb=16:malloc_context_size=5${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
schedule=(-entropic="${KV_FUZZ_ENTROPIC:-0}")
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
cores=${KV_FUZZ_CORES:-1}
results="$tree/results"
mkdir -p "$results" "$tree/logs"
rm -f "$results"/*

# Runs one target for $seconds and writes its summary line to
# $results/<target>.
run_target() {
  local target=$1
  local program="$tree/bin/fuzz_$target"
  local corpus="$tree/corpus/$target"
  local crashes="$tree/crashes/$target"
  local regress="fuzz/regress/$target"
  mkdir -p "$corpus" "$crashes"
  local inputs=("$corpus" "$tree/seeds/$target")
  [ -d "$regress" ] && inputs+=("$regress")
  local dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  local limit=()
  [ -z "${KV_FUZZ_RUNS:-}" ] || limit=(-runs="$KV_FUZZ_RUNS")
  case $target in
    *_long) ;;
    *) limit+=(-max_len=8192) ;;
  esac
  local log="$tree/logs/$target.log"
  echo "== $target: $seconds s"
  local started timing=()
  started=$(date +%s)
  [ ! -x /usr/bin/time ] || timing=(/usr/bin/time -f 'cpu seconds %U %S' -a -o "$log")
  rm -f "$log"
  "${timing[@]}" "$program" "${inputs[@]}" "${dict[@]}" "${limit[@]}" "${schedule[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 >>"$log" 2>&1 ||
    true
  local took=$(($(date +%s) - started))
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
  # Executions per second of the processor time the target had, which a
  # busy machine does not hide (0 without /usr/bin/time); of the exact
  # seconds, as a target that had two or three seconds of a busy machine
  # would be off by a third in whole ones.
  local per_cpu
  per_cpu=$(awk -v runs="$runs" '/^cpu seconds/ {cpu = $3 + $4}
    END {printf "%d", (cpu > 0 ? runs / cpu : 0)}' "$log")
  local found=0 crash kept
  for crash in "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-*; do
    [ -e "$crash" ] || continue
    found=$((found + 1))
    mkdir -p "$regress"
    kept="$regress/$(basename "$crash")"
    case $(basename "$crash") in
      # A slow input is kept as it is: the minimiser's child runs its input
      # -runs times over, which for a timeout is hours.
      timeout-* | oom-*) cp "$crash" "$kept" ;;
      *) "$program" -minimize_crash=1 -runs=20000 -max_total_time=120 -exact_artifact_path="$kept" \
           "$crash" >/dev/null 2>&1 || cp "$crash" "$kept" ;;
    esac
    [ -s "$kept" ] || cp "$crash" "$kept"
    rm -f "$crash"
    echo "   $target: kept $kept (log $log)"
  done
  printf '%-32s %12s %6s %9s %11s %7s %7s\n' "$target" "$runs" "$took" \
    "$((runs / (took > 0 ? took : 1)))" "$per_cpu" "$cov" "$found" \
    >"$results/$target"
  echo "   $(cat "$results/$target")"
}

for target in "$@"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

summary=${KV_FUZZ_SUMMARY:-$tree/summary.txt}
{
  echo "fuzz campaign $(date -u '+%Y-%m-%d %H:%M') UTC: $seconds s per target, $cores at a time"
  printf '%-32s %12s %6s %9s %11s %7s %7s\n' target executions s exec/s exec/cpu-s cov crashes
  for target in "$@"; do
    cat "$results/$target" 2>/dev/null || printf '%-32s %12s\n' "$target" "(no result)"
  done
  cat "$results"/* | awk '{runs += $2; crashes += $7; n += 1}
    END {printf "%-32s %12d %6s %9s %11s %7s %7d\n", "total (" n " targets)", runs, "", "", "", "", crashes}'
} >"$summary"
cat "$summary"
echo "summary: $summary"
