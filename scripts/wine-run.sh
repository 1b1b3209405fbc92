#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (the cross build's emulator).
# The Wine prefix lives in the build tree (never ~/.wine); it is created on
# first use. A display is expected (the test command runs under xvfb-run);
# without one, a private Xvfb is started for this call.
#
# The prefix has two CD-ROM drives for the volume tests, E: and F:, over the
# directories <build>/wine-drives/e and f (empty media without a label when
# the prefix is made). Programs find those directories in KV_WINE_DRIVE_E and
# KV_WINE_DRIVE_F. Wine takes a drive's label from the file ".windows-label"
# in its root, and its type from HKLM\Software\Wine\Drives, when the drive is
# defined: at the start of the Wine server, or when a program asks the mount
# manager to define the drive again (which is how a test inserts a disc).
set -euo pipefail
exe=$1; shift
build_dir=${KV_WINE_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
  # The executables live in <build>/bin.
  build_dir=$(cd "$(dirname "$exe")/.." && pwd)
fi
export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || command -v wine)
wineserver=$(command -v wineserver)
drives_dir=$build_dir/wine-drives
drive_letters=(e f)
# Written once the drives are in place (a prefix made by an older script has
# none).
drives_mark=$WINEPREFIX/.kv-drives
# Written once the windows are unmanaged: with no window manager on the
# virtual display, Wine would wait two seconds for one whenever a window
# that was shown goes away; unmanaged, it draws the frames itself.
windows_mark=$WINEPREFIX/.kv-unmanaged

# Gives the prefix its CD-ROM drives. Runs under the lock, with no Wine
# program of this prefix running; the server is stopped afterwards so that
# the next start reads the drive types.
add_drives() {
  local letter
  for letter in "${drive_letters[@]}"; do
    rm -rf "${drives_dir:?}/$letter"
    mkdir -p "$drives_dir/$letter"
    ln -sfn "$drives_dir/$letter" "$WINEPREFIX/dosdevices/$letter:"
    if ! "$wine" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d cdrom /f >/dev/null 2>&1; then
      echo "wine-run.sh: drive $letter: could not be made a CD-ROM drive" >&2
      "$wineserver" -w || true
      return 1
    fi
  done
  "$wineserver" -w || true
  touch "$drives_mark"
}

# Runs under the lock, with no Wine program of this prefix running. A test
# program that crashes must end (its test fails) instead of waiting for a
# click on Wine's crash dialog, which nobody sees on the virtual display.
unmanage_windows() {
  if "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1; then
    touch "$windows_mark"
  else
    echo "wine-run.sh: windows stay managed (the tests run slower)" >&2
  fi
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
    echo "wine-run.sh: Wine's crash dialog stays on (a crashing test waits for its time-out)" >&2
  "$wineserver" -w || true
}

if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$drives_mark" ] || [ ! -f "$windows_mark" ]; then
  mkdir -p "$WINEPREFIX"
  # Concurrent first uses wait for one creator.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w || true
  fi
  if [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$drives_mark" ]; then
    add_drives || true
  fi
  if [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$windows_mark" ]; then
    unmanage_windows
  fi
  flock -u 9
  exec 9>&-
fi

# Without the drives the tests that need them skip.
if [ -f "$drives_mark" ]; then
  for letter in "${drive_letters[@]}"; do
    mkdir -p "$drives_dir/$letter"  # in case the build tree lost it
  done
  export KV_WINE_DRIVE_E=$drives_dir/e
  export KV_WINE_DRIVE_F=$drives_dir/f
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$wine" "$exe" "$@"
fi
exec "$wine" "$exe" "$@"
