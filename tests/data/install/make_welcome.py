#!/usr/bin/env python3
"""Writes a Welcome screen's pictures and the screen they must make.

Usage: make_welcome.py <folder>

bg.bmp, next.bmp, quit.bmp  8-bit BMPs (bottom-up) sharing one palette of 256
                            colours, entry i = (7i, 13i, 29i) modulo 256
golden.bmp                  24-bit BMP of the 640 x 480 screen: palette entry 0
                            everywhere, the 200 x 100 background centred at
                            220, 190, the 10 x 10 buttons at 150, 80 and 170, 80
                            within it

Written from the BMP layout alone, apart from the library's reader and
writer.
"""
import os
import struct
import sys

PALETTE = [((7 * i) % 256, (13 * i) % 256, (29 * i) % 256) for i in range(256)]


def bg(x, y):
    return 1 + ((x // 8) + (y // 8)) % 50


def next_btn(x, y):
    return 100 + (x + y) % 5


def quit_btn(x, y):
    return 120 + (x * y) % 7


def bmp8(w, h, pixel):
    stride = (w + 3) & ~3
    rows = b"".join(bytes(pixel(x, y) for x in range(w)) + b"\0" * (stride - w) for y in reversed(range(h)))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(pal)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return head + info + pal + rows


def bmp24(w, h, colour):
    stride = (w * 3 + 3) & ~3
    out = bytearray()
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        out += row + b"\0" * (stride - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(out), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(out), 2835, 2835, 0, 0)
    return head + info + bytes(out)


def screen(x, y):
    bx, by = x - 220, y - 190
    if 0 <= bx < 200 and 0 <= by < 100:
        if 150 <= bx < 160 and 80 <= by < 90:
            return PALETTE[next_btn(bx - 150, by - 80)]
        if 170 <= bx < 180 and 80 <= by < 90:
            return PALETTE[quit_btn(bx - 170, by - 80)]
        return PALETTE[bg(bx, by)]
    return PALETTE[0]


def main():
    folder = sys.argv[1]
    files = {
        "bg.bmp": bmp8(200, 100, bg),
        "next.bmp": bmp8(10, 10, next_btn),
        "quit.bmp": bmp8(10, 10, quit_btn),
        "golden.bmp": bmp24(640, 480, screen),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
