#!/usr/bin/env python3
"""Writes the seed corpus of the rle_read fuzz target: small "RLE" sprite
files of every format, written from the layout (rows of skip/count pairs
behind a table of row offsets), with and without palette, and a few cut or
damaged ones.

    python3 fuzz/corpus/make_rle_seeds.py
"""
import struct

import seeds


def rows_block(rows, width, bpp, transparent):
    """Encodes rows of pixel values as the sprite's encoder does."""
    offsets, body = [], b""
    table = 4 * len(rows)
    for row in rows:
        offsets.append(table + len(body))
        x = 0
        while x < width:
            skip = 0
            while x < width and skip < 255 and row[x] == transparent:
                skip, x = skip + 1, x + 1
            pixels = b""
            count = 0
            while x < width and count < 255 and row[x] != transparent:
                if bpp:
                    pixels += row[x].to_bytes(4, "little")[:bpp]
                count, x = count + 1, x + 1
            body += bytes([skip, count]) + pixels
    return b"".join(struct.pack("<I", o) for o in offsets) + body


def rle(width, height, fmt, rows, transparent, colors=0, spare=0):
    bpp = {1: 1, 3: 2, 4: 3, 5: 4, 6: 2, 7: 0}[fmt]
    block = rows_block(rows, width, bpp, transparent)
    pal = bytes((i * 37) & 255 for i in range(colors * 4))
    head = b"RLE" + bytes([spare]) + struct.pack("<hhhIII", width, height, fmt, len(block), colors, transparent)
    return head + pal + block


def main():
    w, h = 20, 6
    for fmt, limit in ((1, 7), (3, 0x7FFF), (4, 0xFFFFFF), (5, 0xFFFFFF), (6, 0xFFFF), (7, 5)):
        rows = [[((x * 7 + y * 13) % 5) and ((x * 2654435761 + y) % limit) for x in range(w)] for y in range(h)]
        data = rle(w, h, fmt, rows, 0, 16 if fmt == 1 else 0)
        seeds.write("rle_read", "fmt%d" % fmt, data)
    wide = [[0] * 300 + [x % 9 + 1 for x in range(300)]]
    seeds.write("rle_read", "wide", rle(600, 1, 1, wide, 0, 256, spare=0x5A))
    good = rle(w, h, 1, [[x % 3 for x in range(w)] for _ in range(h)], 0, 4)
    seeds.write("rle_read", "cut", good[:-5])
    bad = bytearray(good)
    bad[22 + 16 + 4:22 + 16 + 8] = struct.pack("<I", 9999)
    seeds.write("rle_read", "row_outside", bytes(bad))
    seeds.write("rle_read", "empty", rle(0, 0, 1, [], 0))


if __name__ == "__main__":
    main()
