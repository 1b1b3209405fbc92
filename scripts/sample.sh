#!/usr/bin/env bash
# Builds the sample database: the Debian package catalogue with a WordNet
# thesaurus, into build/sample/ (or the directory given), from apt's own
# tools and wordnet-base. The volume lands in OUT/DEBIAN1, the plain input
# files in OUT/input. Run as root on Debian (it may run apt-get).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/sample}
input=$out/input
mkdir -p "$input"

# The builder: an optimised tree of its own, without sanitizers.
tools=$root/build/sample-tools
if [ ! -x "$tools/bin/kvvolbuild" ]; then
    cmake -S "$root" -B "$tools" -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF >/dev/null
    cmake --build "$tools" --target kvvolbuild -j"$(nproc)" >/dev/null
fi

# WordNet's noun files.
if [ ! -f /usr/share/wordnet/data.noun ]; then
    apt-get install -y wordnet-base
fi

# The catalogue: one stanza per package, its candidate version.
apt-cache dumpavail >"$input/packages.txt"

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
if [ -z "$(translations)" ]; then
    apt-get update -o Acquire::Languages=en
fi
args=()
n=0
while read -r f; do
    n=$((n + 1))
    /usr/lib/apt/apt-helper cat-file "$f" >"$input/translation-$n.txt"
    args+=(--translations "$input/translation-$n.txt")
done < <(translations)

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-Debian}")
date=$(grep -h -m1 '^Date:' /var/lib/apt/lists/*Release 2>/dev/null | head -n1 | cut -d' ' -f2- || true)

rm -rf "$out/DEBIAN1"
"$tools/bin/kvvolbuild" --sample "$out/DEBIAN1" --packages "$input/packages.txt" \
    "${args[@]}" --wordnet /usr/share/wordnet --release "Debian $release" --date "$date"
echo "The sample database DEBN is in $out/DEBIAN1"
