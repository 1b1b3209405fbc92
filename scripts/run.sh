#!/usr/bin/env bash
# The program's main job: Lorvanex on the sample database DEBN (the Debian
# package catalogue with a WordNet thesaurus), under Wine.
#
# Builds the sample when it is absent (scripts/sample.sh; "--rebuild" builds
# it again) and the program (the Windows tree build/win, or the one named by
# KV_WIN_BUILD), then runs it from build/run: a copy of the program with a
# LORVANEX.INI whose [CORE] DRIVES names the sample's volume, so that the
# start opens DEBN at once, and whose [DOWNLOAD] section permits Wine's
# drives C: and Z: (Z: is the host's root, build/run among it) for records,
# histories and graphics, offered in build/run/files: a folder of the user's
# files alone, where the file dialogs open (the run's own files, the
# program's and the server's, stay out of it). The run's Wine prefix
# (build/run/wineprefix) has a PostScript printer, the default one, whose
# jobs land in build/run/printed.ps, and Wine's own fonts (Debian's
# fonts-wine, installed when missing and run as root), with which Wine draws
# the title bar's buttons.
#
# With a display the program's main window shows there until you close it;
# without one the program runs on a virtual display, a picture of its search
# screen with DEBN open is kept (build/run/lorvanex_debn.bmp; taken once the
# screen has painted) and the program is closed.
#
# With --remote the program reaches DEBN the way it reaches a library
# server: the fake NEB server (tools/fakeneb, built in the native tree
# build/native or the one named by KV_NATIVE_BUILD) serves the sample's
# volume from 127.0.0.1 to one user with a password made for the run, the
# program is given a connection file (build/run/server.lvc, readable by its
# owner alone) naming the server and that user, and its settings name no
# local volume. The server's own files (its port, its stop file, its copy of
# the core resources, and its user and password in a file readable by its
# owner alone) are in build/run/server; its log of requests is
# build/run/kvfakeneb.log; it stops with the program.
#
# Prints one line per phase with its time (the builds their percent while
# they run); what the commands write goes to build/run/*.log, named when a
# phase fails. Wine's known harmless messages are kept out of sight (they
# stay in build/run/lorvanex.log).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=$root/build/run
# The user's files: records, histories and graphics written and read.
files=$run/files
mkdir -p "$run/OVERRIDE" "$files"
# The logs of this run (the previous run's go).
rm -f "$run"/*.log
export KV_RUN_LOGS=$run
. "$root/scripts/phases.sh"
started=$SECONDS

rebuild=0
remote=0
for arg in "$@"; do
    case $arg in
        --rebuild) rebuild=1 ;;
        --remote) remote=1 ;;
        *)
            echo "usage: scripts/run.sh [--rebuild] [--remote]" >&2
            exit 2
            ;;
    esac
done

sample=$root/build/sample
if [ $rebuild = 1 ] || [ ! -f "$sample/DEBIAN1/DEBN.D" ]; then
    bash "$root/scripts/sample.sh" "$sample"
fi

win=${KV_WIN_BUILD:-$root/build/win}
build_program() {
    # Configured again each time, so that a tree made before a target was
    # added knows it.
    if [ ! -f "$win/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" || return
    else
        cmake "$win" || return
    fi
    cmake --build "$win" -j"${KV_JOBS:-$(nproc)}" --target Lorvanex KVR_ENU lorvanex_help winshot kvtestprinter
}
phase "Program (build/win)" program-build build_program

# The program's own directory: the program, its libraries, what it reads
# beside itself, the core's resource file in the override directory and the
# settings.
cp "$win/bin/Lorvanex.exe" "$win/bin/winshot.exe" "$win/bin/kvtestprinter.exe" "$run/"
cp "$win"/bin/*.dll "$run/"
cp "$win/bin/LORVANEX.HLP" "$run/"
cp "$sample/DEBIAN1/vxcore.rsc" "$run/OVERRIDE/vxcore.rsc"

# Names as Wine shows them: drive Z: is the host's root.
wine_name() {
    local path=$1
    echo "Z:${path//\//\\}"
}
# The fake server on the sample's volume, for --remote: started in the
# background, stopped (its stop file) when this script ends.
program_args=()
if [ $remote = 1 ]; then
    native=${KV_NATIVE_BUILD:-$root/build/native}
    build_server() {
        if [ ! -f "$native/CMakeCache.txt" ]; then
            cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Debug || return
        else
            cmake "$native" || return
        fi
        cmake --build "$native" -j"${KV_JOBS:-$(nproc)}" --target kvfakeneb
    }
    phase "Fake NEB server ($native)" server-build build_server
    # The server's files in a folder of their own (an earlier run kept them
    # beside the program, where the file dialogs showed them).
    server=$run/server
    rm -rf "$run/neb.port" "$run/neb.port.done" "$run/neb.stop" "$run/neb.port.rsc"
    mkdir -p "$server"
    rm -f "$server/neb.port" "$server/neb.port.done" "$server/neb.stop"
    # A password for this run only: the connection file hands it to the
    # program, which logs in with it hashed (login mode 1).
    password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
    # The user and the password go to the server in a file its owner alone
    # reads: a command line is every user's to read.
    rm -f "$server/users"
    (
        umask 077
        printf 'reader:%s\n' "$password" >"$server/users"
    )
    # An hour of life (a run is as long as you keep the program open), and
    # a few sessions at once: the program keeps one, a new login another.
    # Started from a subshell, so it is no job of this shell: a phase's wait
    # for its output reader must not wait for the server instead.
    ("$native/bin/kvfakeneb" --serve "$sample/DEBIAN1" --users "$server/users" \
        --portfile "$server/neb.port" --stopfile "$server/neb.stop" --transcript "$run/kvfakeneb.log" \
        --lifetime 3600 --sessions 4 2>>"$run/kvfakeneb.log" &)
    trap 'touch "$server/neb.stop"' EXIT
    for _ in $(seq 1 600); do
        [ -s "$server/neb.port" ] && break
        sleep 0.1
    done
    if [ ! -s "$server/neb.port" ]; then
        echo "The fake NEB server did not start; see $run/kvfakeneb.log" >&2
        exit 1
    fi
    port=$(cat "$server/neb.port")
    # The file holds the password in clear: made anew (a file left by an
    # earlier run keeps its mode when written over) by a shell whose umask
    # creates it readable by its owner alone.
    rm -f "$run/server.lvc"
    (
        umask 077
        # The name and version are the ones the program takes a connection
        # file by (a file naming anything else is refused at the start).
        {
            printf 'name = Lorvanex connection\r\nversion = 1\r\n'
            printf 'server = TCP/2/127.0.0.1/%s\r\nusername = reader\r\npassword = %s\r\n' \
                "$port" "$password"
        } >"$run/server.lvc"
    )
    program_args=("-W$(wine_name "$run/server.lvc")")
    echo "The fake NEB server serves $sample/DEBIAN1 on 127.0.0.1 port $port" \
        "(connection file $run/server.lvc)" >&2
fi

{
    printf '[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n'
    if [ $remote = 1 ]; then
        # The server's databases alone: its one database (DEBN) opens at
        # the start, as the local volume's does.
        printf '[CORE]\r\n[NEB]\r\nNEBCLIENT=1\r\nNEBONLY=1\r\n'
    else
        printf '[CORE]\r\nDRIVES=%s\r\n' "$(wine_name "$sample/DEBIAN1")"
    fi
    # Output on the drives Wine has, by default in the user's folder (the
    # file dialogs open in the folder of these names).
    printf '[DOWNLOAD]\r\n'
    for key in RECORDS_DRIVES SAVE_HISTORY_DRIVES LOAD_HISTORY_DRIVES GRAPHICS_DRIVES; do
        printf '%s=C,Z\r\n' "$key"
    done
    printf 'RECORDS_FILENAME=%s\r\n' "$(wine_name "$files/download.txt")"
    printf 'HISTORY_FILENAME=%s\r\n' "$(wine_name "$files/search.his")"
    printf 'GRAPHICS_FILENAME=%s\r\n' "$(wine_name "$files/graphic.tif")"
} >"$run/LORVANEX.INI"

export KV_WINE_BUILD_DIR=$run
wine_run=$root/scripts/wine-run.sh

# Wine's messages that say nothing about the program: the volume label of
# Z: (the host's root, which cannot be read as a device), the virtual
# display going away at the end (Wine's connection to it breaks).
wine_noise='Read access denied for device|X connection to .* broken|explicit kill or server shutdown|XIO:  fatal IO error|after [0-9]+ requests \('
quiet_wine() { grep -a -v -E "$wine_noise" >&2 || true; }

# Wine draws the title bar's buttons (minimise, maximise, close) with its
# Marlett font and the dialogs with its Tahoma and MS Sans Serif: Debian's
# fonts-wine, which wine recommends, so that a wine installed without its
# recommendations lacks it (the buttons read "0 1 r").
if ! dpkg-query -W -f '${Status}' fonts-wine 2>/dev/null | grep -q 'ok installed'; then
    if [ "$(id -u)" = 0 ]; then
        phase "Wine's fonts (installing fonts-wine)" wine-fonts \
            env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            fonts-wine
    else
        echo "warning: fonts-wine is not installed (apt-get install fonts-wine as root):" \
            "the title bar's buttons show as letters" >&2
    fi
fi

# The prefix (made on first use) and its printer: Wine's PostScript driver,
# every job written to build/run/printed.ps.
phase "Wine prefix with the PostScript printer" wine-setup \
    "$wine_run" "$run/kvtestprinter.exe" "$run/printed.ps"
# This Wine does not find the fonts in its own font directory (Debian's
# fonts-wine puts them in /usr/share/wine/fonts): they are linked into the
# prefix's Fonts folder, which Wine reads first.
wine_fonts=/usr/share/wine/fonts
prefix_fonts=$run/wineprefix/drive_c/windows/Fonts
if [ -d "$wine_fonts" ] && [ -d "$prefix_fonts" ]; then
    for font in "$wine_fonts"/*; do
        [ -e "$prefix_fonts/${font##*/}" ] || ln -s "$font" "$prefix_fonts/"
    done
fi

if [ -n "${DISPLAY:-}" ]; then
    if [ $remote = 1 ]; then
        where="served by the fake NEB server from $sample/DEBIAN1"
    else
        where="volume $sample/DEBIAN1"
    fi
    echo "Lorvanex opens the sample database DEBN ($where); close its window to end." >&2
    echo "Setup took $(phase_time $((SECONDS - started))); the program's messages go to $run/lorvanex.log" >&2
    "$wine_run" "$run/Lorvanex.exe" "${program_args[@]}" 2>&1 | tee -a "$run/lorvanex.log" |
        quiet_wine
    exit 0
fi

# Without a display: winshot waits for the search screen (the find pane's
# statement entry, control 10003), answering the database title dialog,
# keeps its picture once the screen has painted, and closes the program.
picture=$run/lorvanex_debn.bmp
rm -f "$picture"
run_on_virtual_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$1" "$2/Lorvanex.exe" "${@:4}" &
        program=$!
        status=0
        "$1" "$2/winshot.exe" vxTopWindow " - DEBN" "$3" 180 10003 || status=$?
        wait "$program" || true
        exit $status
    ' run "$wine_run" "$run" "$(wine_name "$picture")" "${program_args[@]}"
}
status=0
phase "Lorvanex on DEBN (virtual display)" lorvanex run_on_virtual_display || status=$?
# What the program said, less Wine's noise and the log's heading.
grep -a -v '^== ' "$run/lorvanex.log" | quiet_wine || true
if [ $status != 0 ]; then
    echo "Lorvanex did not show DEBN's search screen (see above and $run/lorvanex.log);" \
        "its settings are in $run/LORVANEX.INI" >&2
    [ -f "$picture" ] && echo "What it showed instead: $picture" >&2
    exit 1
fi
echo "Lorvanex opened DEBN; the picture of its search screen is $picture" >&2
echo "Done in $(phase_time $((SECONDS - started))). Logs: $run/*.log" >&2
