#!/usr/bin/env bash
# Builds the sample database DEBN: the Debian package catalogue with a WordNet
# thesaurus, into build/sample/ (or the directory given), from apt's own
# tools and wordnet-base. The volume lands in OUT/DEBIAN1, the plain input
# files in OUT/input. As root on Debian it installs wordnet-base and fetches
# the English translation lists when they are missing; without them (not
# root, or no network) the records have no long descriptions (AB).
#
# Prints one line per phase with its time; the builds show their percent.
# What the commands write goes to build/run/sample-*.log (KV_RUN_LOGS names
# another directory), named when a phase fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/phases.sh"
out=${1:-$root/build/sample}
input=$out/input
mkdir -p "$input"
jobs=${KV_JOBS:-$(nproc)}
admin=0
[ "$(id -u)" = 0 ] && admin=1

# The builder: an optimised tree of its own, without sanitizers; built
# again when its sources changed.
tools=$root/build/sample-tools
build_builder() {
    if [ ! -f "$tools/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$tools" -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF || return
    fi
    cmake --build "$tools" --target kvvolbuild -j"$jobs"
}
phase "Volume builder (build/sample-tools)" sample-builder build_builder

# WordNet's noun files.
wordnet=/usr/share/wordnet
if [ ! -f "$wordnet/data.noun" ] && [ $admin = 1 ]; then
    phase "WordNet (installing wordnet-base)" sample-apt \
        env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        wordnet-base || true
fi
wordnet_args=()
if [ -f "$wordnet/data.noun" ]; then
    wordnet_args=(--wordnet "$wordnet")
else
    echo "warning: wordnet-base is not installed: the thesaurus holds sections and debtags only" >&2
fi

# The catalogue: one stanza per package, its candidate version.
dump_catalogue() { apt-cache dumpavail >"$input/packages.txt"; }
phase "Package catalogue (apt-cache dumpavail)" sample-catalogue dump_catalogue

# The English long descriptions. Debian's container images fetch no
# translations (Acquire::Languages "none"): then fetch them once.
translations() {
    apt-get indextargets -o Acquire::Languages=en --format '$(FILENAME)' \
        'Identifier: Translations' 2>/dev/null |
        while read -r f; do
            for c in "$f" "$f".*; do
                [ -f "$c" ] && echo "$c" && break
            done
        done
}
if [ -z "$(translations)" ] && [ $admin = 1 ]; then
    phase "Translation lists (apt-get update)" sample-apt \
        apt-get update -q -o Acquire::Languages=en ||
        echo "warning: apt-get update failed: no translation lists" >&2
fi
rm -f "$input"/translation-*.txt
translation_args=()
n=0
while read -r f; do
    n=$((n + 1))
    /usr/lib/apt/apt-helper cat-file "$f" >"$input/translation-$n.txt"
    translation_args+=(--translations "$input/translation-$n.txt")
done < <(translations)
[ $n = 0 ] && echo "warning: no English translation lists: the records have no long descriptions" >&2

release=$(. /etc/os-release && echo "Debian ${VERSION_CODENAME:-}")
date=$( (grep -h -m1 '^Date:' /var/lib/apt/lists/*Release 2>/dev/null || true) |
    head -n1 | cut -d' ' -f2-)

# Built beside its place and moved there whole: an interrupted build leaves
# no half volume behind.
rm -rf "$out/DEBIAN1.new"
packages=$(grep -c '^Package:' "$input/packages.txt" || true)
phase "Sample volume DEBIAN1 ($packages packages)" sample-volume \
    "$tools/bin/kvvolbuild" --sample "$out/DEBIAN1.new" --packages "$input/packages.txt" \
    "${translation_args[@]}" "${wordnet_args[@]}" --release "$release" --date "$date"
rm -rf "$out/DEBIAN1"
mv "$out/DEBIAN1.new" "$out/DEBIAN1"
echo "The sample database DEBN is in $out/DEBIAN1" >&2
