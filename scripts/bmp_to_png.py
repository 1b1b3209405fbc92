#!/usr/bin/env python3
"""PNG copies of the 24-bit BMP pictures the Windows tests keep as artifacts.

    scripts/bmp_to_png.py <picture.bmp>...

Each picture.bmp gets picture.png beside it (easier to look at in a browser
or a CI page); a file that is not a 24-bit BMP is passed over with a warning.
"""
import struct
import sys
import zlib


def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body +
            struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))


def convert(source, target):
    data = open(source, 'rb').read()
    if data[:2] != b'BM' or struct.unpack_from('<H', data, 28)[0] != 24:
        raise ValueError('not a 24-bit BMP')
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    stride = (width * 3 + 3) & ~3
    # Rows run bottom-up, unless the height is negative.
    rows = range(height - 1, -1, -1) if height > 0 else range(-height)
    height = abs(height)
    if offset + height * stride > len(data):
        raise ValueError('shorter than its rows')
    raw = bytearray()
    for y in rows:
        row = data[offset + y * stride: offset + y * stride + width * 3]
        raw.append(0)
        for i in range(0, len(row), 3):
            raw += bytes((row[i + 2], row[i + 1], row[i]))
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b'')
    open(target, 'wb').write(png)


def main(paths):
    for path in paths:
        try:
            convert(path, path[:-4] + '.png' if path.endswith('.bmp') else path + '.png')
        except (OSError, ValueError, struct.error) as error:
            print(f'warning: {path}: {error}', file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
