#!/usr/bin/env bash
# The program's main job: Lorvanex on the sample database DEBN (the Debian
# package catalogue with a WordNet thesaurus). Builds the sample when it is
# absent (scripts/sample.sh; "--rebuild" builds it again). The program starts
# and shows its main window, but it cannot open a database yet (its database
# list, open flow and session are not built); this command says so rather
# than pretend.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=$root/build/sample
if [ "${1:-}" = "--rebuild" ] || [ ! -f "$sample/DEBIAN1/DEBN.D" ]; then
    bash "$root/scripts/sample.sh" "$sample"
fi
echo "The sample database DEBN (volume DEBIAN1) is in $sample/DEBIAN1." >&2
echo "Lorvanex cannot open it yet: Lorvanex.exe starts and shows its main window, but its database list, open flow and session are not built (no command of the program opens a database, and there is no search, index or records screen to show one), so it is not started on the sample database." >&2
exit 1
