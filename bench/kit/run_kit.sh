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
# Settings: KIT (../shared/bench beside the repository's root), KIT_COPY
# (/tmp/bench-kit-run), SIZES ("10000 100000"; "10000 100000 1000000" for the three), CPU (2), REPEAT
# (7), ENGINES (xapian,fts5,zebra), BIG_ENGINES (the anchors above 100K
# records: xapian,fts5), CORPORA (/tmp/bench-corpus), INDEX_ROOT
# (/tmp/bench-index), KEEP_INDEXES (1: an index built before from the same
# corpus is used again, its build time as noted then; see keep_index.py),
# LORVANEX_KITSEARCH (build/rel/bin/bench_kitsearch), LORVANEX_BEFORE (a
# second bench_kitsearch, say of an older commit: it runs beside ours as the
# engine lorvanex_before, so the ratio table's column "/ lorvanex_before" is
# the change between the two, measured in the same run).
#
# Every runner goes through keep_index.py, which also notes the peak resident
# memory of each query run (ratios.md, the absolute figures). A 1M run takes
# hours to build; build its indexes beforehand with KEEP_INDEXES=1 and the
# same CORPORA and INDEX_ROOT (for instance with REPEAT=1 on another CPU),
# then time the queries with KEEP_INDEXES=1 again.
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
KIT=${KIT:-$(cd "$REPO/.." && pwd)/shared/bench}
COPY=${KIT_COPY:-/tmp/bench-kit-run}
C=${CORPORA:-/tmp/bench-corpus}
INDEX_ROOT=${INDEX_ROOT:-/tmp/bench-index}
PY=/usr/bin/python3
CPU=${CPU:-2}
REPEAT=${REPEAT:-7}
ENGINES=${ENGINES:-xapian,fts5,zebra}
BIG_ENGINES=${BIG_ENGINES:-xapian,fts5}
export LORVANEX_KITSEARCH=${LORVANEX_KITSEARCH:-$REPO/build/rel/bin/bench_kitsearch}
export BENCH_KIT=$COPY
KEEP="$PY $HERE/keep_index.py"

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
  [ "$n" -gt 100000 ] && engines=$BIG_ENGINES
  [ "$n" -le 10000 ] && engines=oracle,$ENGINES
  # The anchors by the kit's own runners, each through keep_index.py.
  set --
  for e in $(echo "$engines" | tr , ' '); do
    case $e in
      oracle) set -- "$@" --engine "oracle=$PY $COPY/oracle.py" ;;
      *) set -- "$@" --engine "$e=$KEEP $PY $COPY/run_$e.py" ;;
    esac
  done
  [ -z "${LORVANEX_BEFORE:-}" ] ||
    set -- "$@" --engine "lorvanex_before=$KEEP $PY $HERE/run_lorvanex.py --bin $LORVANEX_BEFORE"
  echo "[$label] load before: $(cat /proc/loadavg)" >&2
  LORVANEX_FORMS=results/$label.lorvanex-forms.tsv \
    $PY bench.py --corpus "$C/c$label.jsonl" --label "$label" --engines "" \
      --index-root "$INDEX_ROOT" "$@" \
      --engine lorvanex="$KEEP $PY $HERE/run_lorvanex.py" --cpu "$CPU" --repeat "$REPEAT"
  echo "[$label] load after: $(cat /proc/loadavg)" >&2
  $PY report.py "$label" > "results/$label/report.md"
  $PY "$HERE/ratios.py" "results/$label" > "results/$label/ratios.md"
done
echo "results: $COPY/results/*/report.md, ratios.md" >&2
