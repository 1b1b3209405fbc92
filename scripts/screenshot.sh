#!/usr/bin/env bash
# Takes the screenshot that one test writes of a real window under Wine and
# Xvfb, and keeps it as a build artifact (with a PNG copy when python3 is at
# hand). The test writes a 24-bit BMP of the window as the display shows it
# to the file its environment variable names.
#   scripts/screenshot.sh <windows-build-dir> <test-program> <gtest-filter> <VARIABLE> <output.bmp>
set -euo pipefail
build=$(cd "$1" && pwd)
program=$2
filter=$3
variable=$4
out=$5
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
root=$(cd "$(dirname "$0")/.." && pwd)
env "$variable=Z:${out//\//\\}" "$root/scripts/wine-run.sh" "$build/bin/$program" \
  --gtest_filter="$filter"
test -s "$out"
if command -v python3 >/dev/null; then
  python3 - "$out" "${out%.bmp}.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
offset = struct.unpack_from('<I', data, 10)[0]
width, height = struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) & ~3
raw = bytearray()
for y in range(height - 1, -1, -1):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    raw.append(0)
    for i in range(0, len(row), 3):
        raw += bytes((row[i + 2], row[i + 1], row[i]))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
fi
echo "screenshot: $out"
