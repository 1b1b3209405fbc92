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
# it from then on). Prints per target the executions, the coverage and the
# crashes found. Named targets build alone (KV_FUZZ_JOBS build jobs, default
# 2); KV_FUZZ_NO_BUILD=1 runs the tree and seeds as they are (several runs side
# by side); KV_FUZZ_RUNS=N ends a target's run after N executions too, if
# that comes before SECONDS. Dictionaries of the text grammars:
# fuzz/dict/<target>.dict. SECONDS 0 only builds and writes the seeds (for
# KV_FUZZ_NO_BUILD runs after it). The summary gives each target's executions
# per second.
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

summary=()
for target in "$@"; do
  program="$tree/bin/fuzz_$target"
  corpus="$tree/corpus/$target"
  crashes="$tree/crashes/$target"
  regress="fuzz/regress/$target"
  mkdir -p "$corpus" "$crashes"
  inputs=("$corpus" "$tree/seeds/$target")
  [ -d "$regress" ] && inputs+=("$regress")
  dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  limit=()
  [ -z "${KV_FUZZ_RUNS:-}" ] || limit=(-runs="$KV_FUZZ_RUNS")
  log="$tree/crashes/$target.log"
  echo "== $target: $seconds s"
  started=$(date +%s)
  "$program" "${inputs[@]}" "${dict[@]}" "${limit[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1 || true
  took=$(($(date +%s) - started))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
  found=0
  for crash in "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-*; do
    [ -e "$crash" ] || continue
    found=$((found + 1))
    mkdir -p "$regress"
    kept="$regress/$(basename "$crash")"
    "$program" -minimize_crash=1 -runs=20000 -max_total_time=120 -exact_artifact_path="$kept" "$crash" \
      >/dev/null 2>&1 || cp "$crash" "$kept"
    [ -s "$kept" ] || cp "$crash" "$kept"
    rm -f "$crash"
    echo "   kept $kept"
  done
  rate=$((runs / (took > 0 ? took : 1)))
  line=$(printf '%-32s %10s runs %6s s %8s exec/s  cov %6s  crashes %s' "$target" "$runs" "$took" \
    "$rate" "$cov" "$found")
  echo "   $line"
  summary+=("$line")
  [ "$found" -eq 0 ] || echo "   log: $log"
done
printf '%s\n' "${summary[@]}"
