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
#     built by its own tree from the same words: records, occurrences and the
#     broadened flag of every query;
#   - the differential table (core/search/tests/diffsearch_test.cpp: the
#     statement table and the seeded statements in every inverted-file
#     layout, each held to the volume builder's token lists): every case's
#     result and, where both trees' tests write them, every fresh answer
#     (records, occurrences, broadened, the records in hit order).
# Prints SAME, or a table of every difference (exit status 1).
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

# Builds the kit's search program and the core's tests of a tree, optimised.
# ccache (where present) is given the tree as its base, so that the second
# tree compiles its unchanged files from the first's results.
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
        cmake --build "$build" -j"$JOBS" --target bench_kitsearch core_tests >"$WORK/build.log" 2>&1 ||
        { tail -30 "$WORK/build.log" >&2; echo "check_answers: $tree does not build" >&2; exit 2; }
}

start=$(date +%s)
echo "check_answers: this tree ($THIS_NAME) against $OTHER_NAME" >&2
if [ "$(git -C "$OTHER_TREE" rev-parse HEAD 2>/dev/null)" != "$OTHER_SHA" ]; then
    [ ! -e "$OTHER_TREE" ] || git -C "$REPO" worktree remove --force "$OTHER_TREE"
    git -C "$REPO" worktree add --detach "$OTHER_TREE" "$OTHER_SHA" >/dev/null 2>&1
fi
echo "  building this tree in $THIS_BUILD" >&2
build_tree "$REPO" "$THIS_BUILD"
echo "  building $OTHER_NAME in $OTHER_TREE/build/rel" >&2
build_tree "$OTHER_TREE" "$OTHER_TREE/build/rel"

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
        "$bin" build "$WORK/tokens-$label.tsv" "$WORK/$side-$label" >/dev/null
        "$bin" query "$WORK/$side-$label" "$WORK/statements.tsv" 0 \
            >"$WORK/$side-$label.counts" 2>"$WORK/$side-$label.forms"
    done
done

# The differential table on both trees.
echo "  differential table" >&2
for side in this other; do
    tests=$THIS_BUILD/bin/core_tests
    [ $side = this ] || tests=$OTHER_TREE/build/rel/bin/core_tests
    rm -f "$WORK/$side-diff.tsv"
    KV_DIFFSEARCH_ANSWERS=$WORK/$side-diff.tsv "$tests" --gtest_filter="$DIFF_FILTER" \
        >"$WORK/$side-diff.log" 2>&1 || true
done

$PY - "$WORK" "$THIS_NAME" "$OTHER_NAME" "$SIZES" "$(($(date +%s) - start))" <<'EOF'
import os
import re
import sys

work, this_name, other_name, sizes, seconds = sys.argv[1:]
labels = [f"{int(n) // 1000}k" for n in sizes.split()]
differences = []  # (what, key, this, other)
notes = []


def kit_answers(side, label):
    """qid -> "records / occurrences / broadened" (or what stood in their place)."""
    out = {}
    with open(os.path.join(work, f"{side}-{label}.counts")) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 2 and cols[0] != "info":
                out[cols[0]] = ("unsupported: " + cols[2]) if cols[1] == "UNSUPPORTED" else cols[1]
    with open(os.path.join(work, f"{side}-{label}.forms")) as f:
        for line in f:
            m = re.match(r"(\S+)\t.*\tbroadened (\d+)\toccurrences (\d+)\t", line)
            if m and m.group(1) in out:
                out[m.group(1)] += f" / {m.group(3)} / {m.group(2)}"
    return out


for label in labels:
    this, other = kit_answers("this", label), kit_answers("other", label)
    for qid in sorted(set(this) | set(other)):
        if this.get(qid) != other.get(qid):
            differences.append((f"kit {label}", qid, this.get(qid, "none"), other.get(qid, "none")))
    print(f"kit {label}: {len(this)} queries here, {len(other)} in {other_name} "
          "(records / occurrences / broadened)")


def cases(side):
    """Test case -> OK or FAILED, from GoogleTest's output."""
    out = {}
    with open(os.path.join(work, f"{side}-diff.log"), errors="replace") as f:
        for line in f:
            m = re.match(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+\.\S+?)(,| \(|$)", line)
            if m:
                out.setdefault(m.group(2), m.group(1))
    return out


def diff_answers(side):
    path = os.path.join(work, f"{side}-diff.tsv")
    if not os.path.exists(path):
        return None
    out = {}
    with open(path) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            out[(cols[0], cols[1])] = " / ".join(cols[2:5]) + " #" + cols[5]
    return out


this_cases, other_cases = cases("this"), cases("other")
if not this_cases:
    differences.append(("differential", "this tree's test run", "no cases ran", "-"))
for case in sorted(set(this_cases) & set(other_cases)):
    if this_cases[case] != other_cases[case]:
        differences.append(("differential case", case, this_cases[case], other_cases[case]))
failing = sorted(c for c, r in this_cases.items() if r == "FAILED")
if failing:
    notes.append("failing here: " + ", ".join(failing))
only = sorted(set(this_cases) - set(other_cases))
if only:
    notes.append(f"cases only here (not compared): {len(only)}")
this_diff, other_diff = diff_answers("this"), diff_answers("other")
if this_diff is not None and other_diff is not None:
    shared = set(this_diff) & set(other_diff)
    for key in sorted(shared):
        if this_diff[key] != other_diff[key]:
            differences.append(("differential " + key[0], key[1], this_diff[key], other_diff[key]))
    print(f"differential table: {len(this_cases)} cases, {len(shared)} fresh answers "
          f"compared (records / occurrences / broadened #records' hash)")
    if len(shared) < len(set(this_diff) | set(other_diff)):
        notes.append(f"statements in one tree only (not compared): "
                     f"{len(set(this_diff) ^ set(other_diff))}")
else:
    print(f"differential table: {len(this_cases)} cases compared by result (held to the "
          f"token lists); {other_name if other_diff is None else 'this tree'}'s test writes "
          "no answers to compare one by one")

for note in notes:
    print("note: " + note)
if differences:
    print()
    print(f"| what | query / case | this ({this_name}) | {other_name} |")
    print("|---|---|---|---|")
    for what, key, a, b in differences:
        print(f"| {what} | {key} | {a} | {b} |")
    print(f"\n{len(differences)} differences ({seconds} s)")
    sys.exit(1)
print(f"SAME ({seconds} s)")
EOF
