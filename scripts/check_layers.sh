#!/usr/bin/env bash
# The layer check: a file includes only headers of its own layer or of the
# layers below it (README.md, "Layout"). Prints every include against the
# order as "file:line: ..." and exits 1 when there is one.
#
# Layers, bottom first (a file may include headers of its own layer and of
# the layers above it in this list, never of those below it):
#    0 resources            resource ids
#    1 outside/prim         KV_PRIM, the primitives (nothing of ours below it)
#    2 core/runtime         memory, errors, configuration, files, volumes,
#                           word breaking, the client configuration and debug
#                           log
#    3 core/dbfiles         the database files and what reads them: B-trees,
#                           field tables, dictionary, record text, thesaurus,
#                           the inverted files and the merged dictionary, the
#                           record extractor's record and interface (localre.h:
#                           the search engine reads records through it)
#    4 core/search          the find parser, the search engine and its caches,
#                           history, groups
#    5 core/remote          the server client
#    6 core/localdb         the local database: opens a database's files,
#                           creates its search engine, lists local and remote
#                           databases, reads records (the extractor); and
#                           outside/dfapi, its data-field providers (the
#                           database opens them, they read its records: one
#                           layer, the two call each other); and core/group,
#                           the group databases and group lists (the list
#                           opens a group entry as a group of its members)
#    7 wrap                 KV_WRAP, the object layer
#    8 VXBASE               KV_BASE, the window classes
#    9 outside/*            the other outside libraries (KV_TEXT; KV_CEXT in
#                           outside/cext, over KV_TEXT and the object layer; ...)
#   10 VXLIB                KV_RECS, the records display
#   11 app/logic            the program's Win32-free logic
#   12 app                  the program
# Tests (any tests/ folder), tools/ and bench/ may include any layer.
#
# A call from a lower layer into an upper one goes through a hook that the
# upper layer installs (as FieldHelpAccess does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- core wrap outside VXBASE VXLIB app |
          grep -E '\.(h|hpp|c|cpp|rc)$' | grep -v '/tests/' || true)
else
  files=$(find core wrap outside VXBASE VXLIB app -type f \
            \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.rc' \) |
          grep -v '/tests/' || true)
fi
[ -n "$files" ] || exit 0

names=(resources outside/prim core/runtime core/dbfiles core/search core/remote
       core/localdb wrap VXBASE "outside libraries" VXLIB
       app/logic app)

# shellcheck disable=SC2086
awk -v names="$(IFS='|'; echo "${names[*]}")" '
BEGIN { n = split(names, name, "|") }
function base(path,    part, k) {
  k = split(path, part, "/")
  return part[k]
}
function layer(path,    part, top, second, file) {
  split(path, part, "/")
  top = part[1]; second = part[2]; file = base(path)
  if (top == "resources") return 0
  if (top == "outside" && second == "prim") return 1
  if (top == "core" && second == "runtime") return 2
  if (top == "core" && second == "dbfiles") return 3
  if (top == "core" && second == "search") return 4
  if (top == "core" && second == "remote") return 5
  if (top == "core" && second == "localdb") return 6
  if (top == "outside" && second == "dfapi") return 6
  if (top == "core" && second == "group") return 6
  if (top == "wrap") return 7
  if (top == "VXBASE") return 8
  if (top == "outside") return 9
  if (top == "VXLIB") return 10
  if (top == "app" && second == "logic") return 11
  if (top == "app") return 12
  return 99  # tools, bench and anything else: never included by the product
}
FNR == 1 { from = layer(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"/ {
  line = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", line)
  sub(/".*$/, "", line)
  if (index(line, "/") == 0) next  # a file beside it: the same layer
  to = layer(line)
  if (to > from) {
    printf "%s:%d: includes %s (%s), a layer above %s\n", FILENAME, FNR, line,
           (to == 99 ? "tools" : name[to + 1]), name[from + 1]
    bad = 1
  }
}
END {
  if (bad) print "layer check: an include runs against the layer order (see scripts/check_layers.sh)"
  exit bad
}
' $files
