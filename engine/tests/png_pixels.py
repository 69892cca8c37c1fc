#!/usr/bin/env python3
"""Reads pixels of an 8-bit RGB or RGBA PNG with zlib alone (no image library).

    png_pixels.py FILE px X Y            -> "R G B"
    png_pixels.py FILE count X0 Y0 X1 Y1 R G B TOL
                                         -> how many pixels of [X0,X1) x [Y0,Y1)
                                            lie within TOL of the colour
Several queries may follow one another; one answer line each.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('not a PNG')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit('unsupported PNG')
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                row[i] = (row[i] + pred) & 255
        rows.append(row)
        prev = row
    return width, height, bpp, rows


def main(argv):
    width, height, bpp, rows = read_png(argv[1])

    def pixel(x, y):
        row = rows[y]
        return tuple(row[x * bpp:x * bpp + 3])

    args, out = argv[2:], []
    while args:
        if args[0] == 'px':
            x, y = int(args[1]), int(args[2])
            out.append('%d %d %d' % pixel(x, y))
            args = args[3:]
        elif args[0] == 'count':
            x0, y0, x1, y1, r, g, b, tol = (int(v) for v in args[1:9])
            n = 0
            for y in range(max(y0, 0), min(y1, height)):
                for x in range(max(x0, 0), min(x1, width)):
                    p = pixel(x, y)
                    if abs(p[0] - r) <= tol and abs(p[1] - g) <= tol and abs(p[2] - b) <= tol:
                        n += 1
            out.append(str(n))
            args = args[9:]
        else:
            raise SystemExit('unknown query ' + args[0])
    print('\n'.join(out))


if __name__ == '__main__':
    main(sys.argv)
