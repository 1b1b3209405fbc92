#!/bin/sh
# The benchmark kit's anchors and our engine in one run, on the same corpora:
# self-tests, corpora, bench.py (timed builds, index sizes, warm queries) for
# oracle (10K only), Xapian, SQLite FTS5, Zebra and ours, the kit's reports
# and our ratio table. The kit writes its results beside itself, so it runs
# from a copy (KIT_COPY); the kit itself is never changed.
#
# Needs the anchors (apt-get install -y --no-install-recommends python3-xapian
# libxapian-dev xapian-tools sqlite3 idzebra-2.0 libidzebra-2.0-dev yaz g++
# lz4) and bench_kitsearch from an optimised tree:
#   cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF
#   cmake --build build/rel --target bench_kitsearch
# Settings: KIT (/work/shared/bench), KIT_COPY (/tmp/bench-kit-run), SIZES
# ("10000 100000"), CPU (2), REPEAT (7), ENGINES (xapian,fts5,zebra),
# LORVANEX_KITSEARCH (build/rel/bin/bench_kitsearch), LORVANEX_BEFORE (a
# second bench_kitsearch, say of an older commit: it runs beside ours as the
# engine lorvanex_before, so the ratio table's column "/ lorvanex_before" is
# the change between the two, measured in the same run).
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
KIT=${KIT:-/work/shared/bench}
COPY=${KIT_COPY:-/tmp/bench-kit-run}
C=/tmp/bench-corpus
PY=/usr/bin/python3
CPU=${CPU:-2}
REPEAT=${REPEAT:-7}
ENGINES=${ENGINES:-xapian,fts5,zebra}
export LORVANEX_KITSEARCH=${LORVANEX_KITSEARCH:-$REPO/build/rel/bin/bench_kitsearch}
export BENCH_KIT=$COPY
OURS="$PY $HERE/run_lorvanex.py"
BEFORE=
[ -n "${LORVANEX_BEFORE:-}" ] && BEFORE="lorvanex_before=$OURS --bin $LORVANEX_BEFORE"

mkdir -p "$COPY" "$C"
cp -r "$KIT/." "$COPY/" && chmod -R u+w "$COPY"
cd "$COPY"
mkdir -p results
$PY selftest.py
$PY "$HERE/selftest_lorvanex.py" || true
for n in ${SIZES:-10000 100000}; do
  label=$((n / 1000))k
  [ -s "$C/c$label.jsonl" ] || $PY gen_corpus.py "$n" "$C/c$label.jsonl"
  engines=$ENGINES
  [ "$n" -le 10000 ] && engines=oracle,$ENGINES
  echo "[$label] load before: $(cat /proc/loadavg)" >&2
  LORVANEX_FORMS=results/$label.lorvanex-forms.tsv \
    $PY bench.py --corpus "$C/c$label.jsonl" --label "$label" --engines "$engines" \
      --engine lorvanex="$OURS" ${BEFORE:+--engine "$BEFORE"} --cpu "$CPU" --repeat "$REPEAT"
  echo "[$label] load after: $(cat /proc/loadavg)" >&2
  $PY report.py "$label" > "results/$label/report.md"
  $PY "$HERE/ratios.py" "results/$label" > "results/$label/ratios.md"
done
echo "results: $COPY/results/*/report.md, ratios.md" >&2
