#!/bin/sh
# Whether this tree answers every search as another commit does: the check a
# change made for speed must pass ("answers unchanged").
#
#   sh bench/check_answers.sh [COMMIT]          (COMMIT: HEAD~1 unless given)
#
# Builds two optimised trees (Release, no sanitizers): this working tree in
# build/rel (uncommitted changes included), and COMMIT checked out with
# `git worktree` into a temporary directory, removed afterwards. Then, on each:
#   - the benchmark kit's 101 queries (bench/kit, ../shared/bench beside the
#     repository) over the kit's corpus at 10K and 100K records, every volume
#     built by its own tree from the same words: records, occurrences, the
#     broadened flag and the records found (a hash of them in hit order) of
#     every query;
#   - the differential table (core/search/tests/diffsearch_test.cpp: the
#     statement table and the seeded statements in every inverted-file
#     layout, each held to the volume builder's token lists): every case's
#     result and, where both trees' tests write them, every fresh answer
#     (records, occurrences, broadened, the records in hit order).
# Prints SAME, or a table of every difference (exit status 1). A query,
# case or answer found on one side only is a difference, and so is a run
# that crashed or ended with a status other than 0 on either side
# (bench/compare_answers.py compares; bench/check_answers_test.sh feeds it
# a crash).
#
# Settings: KIT (the kit's directory: ../shared/bench beside the repository,
# or beside the main worktree when this is another), SIZES ("10000 100000"),
# CORPORA (/tmp/bench-corpus, corpora made once and kept, as run_kit.sh
# does), JOBS (3, build jobs), THIS_BUILD (build/rel), KEEP (1: keep the
# temporary directory: the other tree, the volumes and every output),
# CHECK_WORK (a directory to work in instead, kept: a second run with the
# same CHECK_WORK and COMMIT builds the other tree no more).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/.." && pwd)
if [ -z "${KIT:-}" ]; then
    KIT=$(cd "$REPO/.." && pwd)/shared/bench
    if [ ! -d "$KIT" ]; then
        common=$(cd "$REPO" && cd "$(git rev-parse --git-common-dir)" && pwd)
        KIT=$(cd "$common/../.." && pwd)/shared/bench
    fi
fi
[ -f "$KIT/queries.txt" ] || { echo "check_answers: no benchmark kit in $KIT (set KIT)" >&2; exit 2; }
SIZES=${SIZES:-10000 100000}
CORPORA=${CORPORA:-/tmp/bench-corpus}
JOBS=${JOBS:-3}
THIS_BUILD=${THIS_BUILD:-$REPO/build/rel}
PY=/usr/bin/python3
RUN_LORVANEX=$HERE/kit/run_lorvanex.py
DIFF_FILTER='*DiffSearchTest.*:*WarmOrderTest.*:*DecoderPathTest.*'

OTHER=${1:-HEAD~1}
OTHER_SHA=$(git -C "$REPO" rev-parse --verify "$OTHER^{commit}")
OTHER_NAME=$(git -C "$REPO" rev-parse --short "$OTHER_SHA")
THIS_NAME=$(git -C "$REPO" rev-parse --short HEAD)
[ -z "$(git -C "$REPO" status --porcelain --untracked-files=no)" ] ||
    THIS_NAME="$THIS_NAME+changes"

if [ -n "${CHECK_WORK:-}" ]; then
    WORK=$CHECK_WORK
    mkdir -p "$WORK"
    WORK=$(cd "$WORK" && pwd)
    KEEP=1
else
    WORK=$(mktemp -d /tmp/check-answers.XXXXXX)
fi
OTHER_TREE=$WORK/tree
cleanup() {
    if [ "${KEEP:-0}" = 1 ]; then
        echo "kept: $WORK" >&2
        return
    fi
    git -C "$REPO" worktree remove --force "$OTHER_TREE" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# Builds the kit's search program and the core's tests of a tree, optimised;
# answers whether they built. ccache (where present) is given the tree as
# its base, so that the second tree compiles its unchanged files from the
# first's results.
build_tree() {
    tree=$1 build=$2
    launcher=
    command -v ccache >/dev/null &&
        launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    generator="Unix Makefiles"
    command -v ninja >/dev/null && generator=Ninja
    # $launcher is split into its two settings on purpose.
    # shellcheck disable=SC2086
    [ -f "$build/CMakeCache.txt" ] ||
        cmake -G "$generator" -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release \
            -DKV_SANITIZE=OFF $launcher >/dev/null
    CCACHE_BASEDIR=$tree CCACHE_NOHASHDIR=1 \
        cmake --build "$build" -j"$JOBS" --target bench_kitsearch core_tests >"$WORK/build.log" 2>&1
}

build_or_stop() {
    build_tree "$1" "$2" ||
        { tail -30 "$WORK/build.log" >&2; echo "check_answers: $1 does not build" >&2; exit 2; }
}

# How a command ended, for the status files: "0", or "<step>: exit N"
# ("killed by signal N" above 128, as the shell reports a signal).
ended() {
    if [ "$2" = 0 ]; then
        echo 0
    elif [ "$2" -gt 128 ]; then
        echo "$1: killed by signal $(($2 - 128))"
    else
        echo "$1: exit $2"
    fi
}

start=$(date +%s)
echo "check_answers: this tree ($THIS_NAME) against $OTHER_NAME" >&2
if [ "$(git -C "$OTHER_TREE" rev-parse HEAD 2>/dev/null)" != "$OTHER_SHA" ]; then
    [ ! -e "$OTHER_TREE" ] || git -C "$REPO" worktree remove --force "$OTHER_TREE"
    git -C "$REPO" worktree add --detach "$OTHER_TREE" "$OTHER_SHA" >/dev/null 2>&1
fi
: >"$WORK/notes"
echo "  building this tree in $THIS_BUILD" >&2
build_or_stop "$REPO" "$THIS_BUILD"
# Both sides run this tree's kit program (the instrument stays the same,
# the engine under it is each tree's own): it lists the records it finds.
# Where it does not build against the other tree's core, the other's own
# program runs, and the records found are compared where both list them.
echo "  building $OTHER_NAME in $OTHER_TREE/build/rel" >&2
kit_program=bench/kit/kitsearch.cpp
cp "$REPO/$kit_program" "$OTHER_TREE/$kit_program"
if ! build_tree "$OTHER_TREE" "$OTHER_TREE/build/rel"; then
    git -C "$OTHER_TREE" show "HEAD:$kit_program" >"$OTHER_TREE/$kit_program"
    echo "$OTHER_NAME runs its own kit program: this tree's does not build there" >>"$WORK/notes"
    build_or_stop "$OTHER_TREE" "$OTHER_TREE/build/rel"
fi

# The kit's queries, once for both trees.
mkdir -p "$CORPORA"
$PY "$RUN_LORVANEX" --kit "$KIT" statements "$KIT/queries.txt" "$WORK/statements.tsv"
for n in $SIZES; do
    label=$((n / 1000))k
    corpus=$CORPORA/c$label.jsonl
    if [ ! -s "$corpus" ]; then
        $PY "$KIT/gen_corpus.py" "$n" "$corpus.part" >/dev/null
        mv "$corpus.part" "$corpus"
    fi
    echo "  kit at $label" >&2
    $PY "$RUN_LORVANEX" --kit "$KIT" tokens "$corpus" "$WORK/tokens-$label.tsv"
    for side in this other; do
        bin=$THIS_BUILD/bin/bench_kitsearch
        [ $side = this ] || bin=$OTHER_TREE/build/rel/bin/bench_kitsearch
        rm -rf "$WORK/$side-$label" "$WORK/$side-$label".*
        status=0
        "$bin" build "$WORK/tokens-$label.tsv" "$WORK/$side-$label" >/dev/null || status=$?
        step=build
        if [ $status = 0 ]; then
            step=query
            KV_KIT_RECORDS=1 "$bin" query "$WORK/$side-$label" "$WORK/statements.tsv" 0 \
                >"$WORK/$side-$label.counts" 2>"$WORK/$side-$label.forms" || status=$?
        fi
        ended "$step" $status >"$WORK/$side-$label.status"
    done
done

# The differential table on both trees.
echo "  differential table" >&2
for side in this other; do
    tests=$THIS_BUILD/bin/core_tests
    [ $side = this ] || tests=$OTHER_TREE/build/rel/bin/core_tests
    rm -f "$WORK/$side-diff.tsv"
    status=0
    KV_DIFFSEARCH_ANSWERS=$WORK/$side-diff.tsv "$tests" --gtest_filter="$DIFF_FILTER" \
        >"$WORK/$side-diff.log" 2>&1 || status=$?
    ended core_tests $status >"$WORK/$side-diff.status"
done

$PY "$HERE/compare_answers.py" "$WORK" "$THIS_NAME" "$OTHER_NAME" "$SIZES" "$(($(date +%s) - start))"
