#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (the cross build's emulator).
# The Wine prefix lives in the build tree (never ~/.wine); it is created on
# first use. A display is expected (the test command runs under xvfb-run);
# without one, a private Xvfb is started for this call.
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
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Concurrent first uses wait for one creator.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$(command -v wineserver)" -w || true
  fi
  flock -u 9
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$wine" "$exe" "$@"
fi
exec "$wine" "$exe" "$@"
