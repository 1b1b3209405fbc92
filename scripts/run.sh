#!/usr/bin/env bash
# The program's main job: Lorvanex on the sample database DEBN (the Debian
# package catalogue with a WordNet thesaurus), under Wine.
#
# Builds the sample when it is absent (scripts/sample.sh; "--rebuild" builds
# it again) and the program (the Windows tree build/win, or the one named by
# KV_WIN_BUILD), then runs it from build/run: a copy of the program with a
# LORVANEX.INI whose [CORE] DRIVES names the sample's volume, so that the
# start opens DEBN at once. With a display the program's main window shows
# there until you close it; without one the program runs on a virtual
# display, a picture of its main window with DEBN open is kept
# (build/run/lorvanex_debn.bmp) and the program is closed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=$root/build/sample
if [ "${1:-}" = "--rebuild" ] || [ ! -f "$sample/DEBIAN1/DEBN.D" ]; then
    bash "$root/scripts/sample.sh" "$sample"
fi

win=${KV_WIN_BUILD:-$root/build/win}
if [ ! -f "$win/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$win" -j"${KV_JOBS:-$(nproc)}" --target Lorvanex KVR_ENU winshot >/dev/null

# The program's own directory: the program, its libraries, the core's
# resource file in the override directory and the settings.
run=$root/build/run
mkdir -p "$run/OVERRIDE"
cp "$win/bin/Lorvanex.exe" "$win/bin/winshot.exe" "$run/"
cp "$win"/bin/*.dll "$run/"
cp "$win/bin/LORVANEX.HLP" "$run/"
cp "$sample/DEBIAN1/vxcore.rsc" "$run/OVERRIDE/vxcore.rsc"
# Wine's drive Z: is the host's root.
volume="Z:${sample//\//\\}\\DEBIAN1"
printf '[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES=%s\r\n' "$volume" \
    >"$run/LORVANEX.INI"

export KV_WINE_BUILD_DIR=$run
wine_run=$root/scripts/wine-run.sh
if [ -n "${DISPLAY:-}" ]; then
    echo "Lorvanex opens the sample database DEBN (volume $sample/DEBIAN1); close its window to end." >&2
    exec "$wine_run" "$run/Lorvanex.exe"
fi

picture=$run/lorvanex_debn.bmp
rm -f "$picture"
echo "No display: Lorvanex runs on a virtual display; its main window with DEBN open is kept as a picture." >&2
if ! xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" "$2/Lorvanex.exe" &
    program=$!
    status=0
    "$1" "$2/winshot.exe" vxTopWindow " - DEBN" "$3" 180 || status=$?
    wait "$program" || true
    exit $status
' run "$wine_run" "$run" "Z:${picture//\//\\}"; then
    echo "Lorvanex did not show DEBN open (see above); its settings are in $run/LORVANEX.INI" >&2
    exit 1
fi
echo "Lorvanex opened DEBN; the picture of its main window is $picture" >&2
