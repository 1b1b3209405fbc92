#!/usr/bin/env bash
# The layer check: a file includes only headers of its own layer or of the
# layers below it (DEVELOPERS.md, "Layout"), and of a lower layer only when the
# tables below allow it. Prints every include against them as
# "file:line: ..." and exits 1 when there is one.
#
# Layers, bottom first, in the order of the folders (each top-level folder
# holds one layer or a run of neighbouring ones):
#    0 resources            resource ids
#    1 prim                 KV_PRIM, the primitives (nothing of ours below it)
#    2 core/runtime         memory, errors, configuration, files, volumes,
#                           word breaking, the client configuration and debug
#                           log
#    3 core/dbfiles         the database files and what reads them: B-trees,
#                           field tables, dictionary, record text, thesaurus,
#                           the inverted files and the merged dictionary, the
#                           record extractor's handle and what the search
#                           engine reaches of the local one (localreaccess.h)
#    4 core/search          the find parser, the search engine and its caches,
#                           history, groups
#    5 core/remote          the server client
#    6 core/localdb         the local database: opens a database's files,
#                           creates its search engine, lists local and remote
#                           databases, reads records (the extractor); with
#      core/group           the group databases and group lists, and
#      core/dfapi           the data-field provider interface
#    7 wrap                 KV_WRAP, the object layer
#    8 VXBASE               KV_BASE, the window classes
#    9 outside/*            our own layers for the outside libraries the
#                           program imports (KV_TEXT; KV_CEXT in outside/cext,
#                           over KV_TEXT and the object layer; ...)
#   10 VXLIB                KV_RECS, the records display
#   11 app/logic            the program's Win32-free logic
#   12 app                  the program
# Tests (any tests/ folder), tools/, bench/ and fuzz/ may include any layer.
#
# Within the program (layer 12) the screen rule holds: the Win32 side is
# grouped into app/frame, the screen folders (app/search, app/index,
# app/terms, app/contents, app/output, app/viewers, app/server) and the
# composition root app/program. A screen includes its own folder, app/frame
# and the layers below, never another screen (it reaches one through
# commands on the bus); app/frame includes no screen at all (it asks the
# program's parts, app/frame/programparts.h, for what the screens make);
# only app/program, which fills that table at the start, includes them all,
# and nothing of the program includes app/program. Every folder of the
# program is one of these (a new screen folder is listed below).
#
# A file includes, without being listed:
#   - headers of its own folder;
#   - headers of the layer directly below its own;
#   - the bases every layer builds on: resources, prim, core/runtime.
# Any other include of a lower layer is a layer skip, and of another folder
# of the same layer a sideways include: each allowed pair is listed below
# with its reason, and any other is refused. A call from a lower layer into
# an upper one goes through a hook that the upper layer installs (as
# FieldHelpAccess and LocalREAccess do); the core's layers are separate
# libraries, so such a call does not even link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

folders=(resources prim core wrap VXBASE outside VXLIB app)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- "${folders[@]}" |
          grep -E '\.(h|hpp|c|cpp|rc)$' | grep -v '/tests/' || true)
else
  files=$(find "${folders[@]}" -type f \
            \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.rc' \) |
          grep -v '/tests/' || true)
fi
[ -n "$files" ] || exit 0

# The layers: number, then the folders in it.
layers=$(cat <<'TABLE'
0 resources
1 prim
2 core/runtime
3 core/dbfiles
4 core/search
5 core/remote
6 core/localdb core/group core/dfapi
7 wrap
8 VXBASE
9 outside
10 VXLIB
11 app/logic
12 app
TABLE
)

# Allowed layer skips: the including folder, the included folder, the reason.
skips=$(cat <<'TABLE'
core/remote core/dbfiles      its components are the database files' objects (field table, dictionary, record extractor) over the wire
core/localdb core/dbfiles     the local database opens its files' readers
core/localdb core/search      the local database creates its search engine
core/group core/dbfiles       a group database answers with the database files' objects of its members
core/group core/search        a group database searches its members through their search engines
core/dfapi core/dbfiles       a provider fills the field table and reads through the record extractor handle
wrap core/dbfiles             the object layer wraps the database files' objects
wrap core/search              the object layer wraps the search engine, its history and its results
wrap core/remote              the object layer wraps the server sessions and their messages
outside/cext wrap             the record sets and text supplier are built over the object layer (VXBASE is beside, not between)
outside/cext core/dbfiles     a record set names fields and reads tables of contents of the database files
outside/text wrap             the text library reads the object layer's records (VXBASE is beside, not between)
outside/text core/dbfiles     the graphic display draws the decoded graphics of the database files
outside/guid wrap             the guide is built over the object layer's databases
outside/neb wrap              the message of the day comes through the object layer's server session
outside/toc wrap              the table of contents is built over the object layer's databases
VXLIB/RECDIS wrap             the records display shows the object layer's records
VXLIB/RECDIS core/dbfiles     the records display lays out by the field table
app/logic wrap                the program's logic works on the object layer's objects
app/logic core/dbfiles        the dictionary cursor, field lists, graphics cache and thesaurus read the database files' objects
app/logic core/search         the job runner answers the search engine's objects
app/logic core/remote         the login and server events read the server client's access and messages
app VXLIB/RECDIS              the program shows records through the records display
app VXBASE                    the program is made of window classes
app outside                   the program shows the outside libraries' windows and texts
app wrap                      the program works on the object layer's objects
app core/dbfiles              the program shows the database files' objects the object layer hands out
app core/search               the program shows the search history and results the object layer hands out
app core/remote               the program logs in and reads the server client's messages
app core/localdb              the program lists and opens databases
app core/group                the program creates and lists group databases
TABLE
)

# Allowed sideways includes between folders of one layer.
sideways=$(cat <<'TABLE'
core/localdb core/group       the database list opens a group entry as a group database
core/group core/localdb       a group database opens its members as local databases
core/localdb core/dfapi       the local database opens its data-field providers
core/dfapi core/localdb       a provider reads the records of the database that opened it
outside/cext outside/text     the text supplier hands out KV_TEXT texts
outside/guid outside/cext     the guide shows record sets
outside/guid outside/text     the guide shows KV_TEXT texts
outside/neb outside/text      the message of the day is a KV_TEXT text
outside/toc outside/cext      the table of contents opens record sets
outside/toc outside/text      the table of contents shows KV_TEXT texts
TABLE
)

# The screen folders of the program.
screens="app/search app/index app/terms app/contents app/output app/viewers app/server"

# The composition root: the one folder that includes the frame and every
# screen.
composer="app/program"

# shellcheck disable=SC2086
awk -v layers="$layers" -v skips="$skips" -v sideways="$sideways" -v folders="${folders[*]}" \
    -v screens="$screens" -v composer="$composer" '
BEGIN {
  # The top-level folders follow the layers: walking the layers up never
  # comes back to a folder already left.
  nf = split(folders, top, " ")
  for (i = 1; i <= nf; i++) topAt[top[i]] = i
  n = split(layers, row, "\n")
  at = 0
  for (i = 1; i <= n; i++) {
    k = split(row[i], word, " ")
    for (j = 2; j <= k; j++) {
      layerOf[word[j]] = word[1] + 0
      split(word[j], part, "/")
      if (!(part[1] in topAt) || topAt[part[1]] < at) {
        print "scripts/check_layers.sh: " word[j] " is out of the order of the top-level folders"
        bad = 1
      }
      at = topAt[part[1]]
    }
  }
  # Every listed pair must be what its table says, with its reason.
  n = split(skips, row, "\n")
  for (i = 1; i <= n; i++) {
    if (row[i] == "") continue
    if (split(row[i], word, " ") < 3 || layer(word[2]) >= layer(word[1]) - 1) {
      print "scripts/check_layers.sh: not a layer skip with its reason: " row[i]
      bad = 1
    }
    skip[word[1] " " word[2]] = 1
  }
  n = split(sideways, row, "\n")
  for (i = 1; i <= n; i++) {
    if (row[i] == "") continue
    if (split(row[i], word, " ") < 3 || layer(word[2]) != layer(word[1]) || word[1] == word[2]) {
      print "scripts/check_layers.sh: not a sideways pair with its reason: " row[i]
      bad = 1
    }
    side[word[1] " " word[2]] = 1
  }
  n = split(screens, word, " ")
  for (i = 1; i <= n; i++) screen[word[i]] = 1
}
# The folder of the program a path is in: app/frame, a screen folder, or "" outside
# them.
function programFolder(path,    part) {
  if (split(path, part, "/") < 3 || part[1] != "app" || part[2] == "logic") return ""
  return part[1] "/" part[2]
}
# Whether a folder of the program is app/frame, a screen or the composition
# root.
function knownProgramFolder(f) {
  return f == "app/frame" || f == composer || (f in screen)
}
# The screen rule (see the head of this file).
function checkScreens(file, line, fromProgram,    toProgram) {
  toProgram = programFolder(line)
  if (fromProgram == "" || toProgram == "" || toProgram == fromProgram || fromProgram == composer)
    return
  if (toProgram == composer) {
    printf "%s:%d: includes %s: only the entry of the program, in %s, calls the composition root\n",
           file, FNR, line, composer
  } else if (!(toProgram in screen)) {
    return
  } else if (fromProgram == "app/frame") {
    printf "%s:%d: includes %s: app/frame includes no screen (%s makes them for it)\n",
           file, FNR, line, composer
  } else {
    printf "%s:%d: includes %s: the screen %s includes another screen, %s\n", file, FNR, line,
           fromProgram, toProgram
  }
  bad = 1
}
# The folder a path belongs to: the layer table names core/* and app/logic,
# each outside/* is a folder of its own (layer "outside"), VXLIB/* too.
function folder(path,    part) {
  split(path, part, "/")
  if (part[1] == "core" || part[1] == "outside" || part[1] == "VXLIB") return part[1] "/" part[2]
  if (part[1] == "app" && part[2] == "logic") return "app/logic"
  return part[1]
}
function layer(f,    part) {
  if (f in layerOf) return layerOf[f]
  split(f, part, "/")
  if (part[1] in layerOf) return layerOf[part[1]]
  return 99  # tools, bench and anything else: never included by the product
}
function pairListed(table, from, to,    part) {
  if ((from " " to) in table) return 1
  split(to, part, "/")
  return (from " " part[1]) in table
}
FNR == 1 {
  fromFolder = folder(FILENAME); from = layer(fromFolder); fromProgram = programFolder(FILENAME)
  if (fromProgram != "" && !knownProgramFolder(fromProgram)) {
    printf "%s: %s is no folder of the program: app/frame, a screen or %s\n", FILENAME,
           fromProgram, composer
    bad = 1
  }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  line = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", line)
  sub(/".*$/, "", line)
  if (index(line, "/") == 0) next  # a file beside it: the same folder
  checkScreens(FILENAME, line, fromProgram)
  toFolder = folder(line)
  if (toFolder == fromFolder) next
  to = layer(toFolder)
  if (to > from) {
    printf "%s:%d: includes %s (%s), a layer above %s\n", FILENAME, FNR, line,
           (to == 99 ? "tools" : toFolder), fromFolder
    bad = 1
  } else if (to == from) {
    if (!pairListed(side, fromFolder, toFolder)) {
      printf "%s:%d: includes %s: %s beside %s is not an allowed sideways pair\n", FILENAME, FNR,
             line, toFolder, fromFolder
      bad = 1
    }
  } else if (to < from - 1 && to > 2) {
    if (!pairListed(skip, fromFolder, toFolder)) {
      printf "%s:%d: includes %s: %s skips down to %s, not an allowed layer skip\n", FILENAME,
             FNR, line, fromFolder, toFolder
      bad = 1
    }
  }
}
END {
  if (bad) print "layer check: an include runs against the layer order (see scripts/check_layers.sh)"
  exit bad
}
' $files
