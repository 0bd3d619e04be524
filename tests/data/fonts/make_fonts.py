#!/usr/bin/env python3
"""Writes the font fixtures beside this script.

gen.fnt   a bitmap font: the 562-byte font header, then an 8-bit bottom-up
          BMP of the glyph sheet (one cell wide, one cell per glyph)
gen.aaf   the same shapes as coverage levels 0..7 (anti-aliased font)
gen.sfnt  gen.fnt run-length encoded by this script, the reference for the
          library's converter

Glyph pictures: '.' background, '1'..'7' ink levels.
"""
import os
import struct

HEIGHT = 9
CELL = 8
SPACING = 1

GLYPHS = {
    'A': ["........", "..11....", ".1..1...", "1....1..", "111111..", "1....1..", "1....1..", "........", "........"],
    'B': ["........", "11111...", "1....1..", "11111...", "1....1..", "1....1..", "11111...", "........", "........"],
    'C': ["........", ".1111...", "1....1..", "1.......", "1.......", "1....1..", ".1111...", "........", "........"],
    'g': ["........", "........", ".1111...", "1...1...", "1...1...", ".1111...", "....1...", "2..1....", ".22....."],
    'i': ["...", ".1", "..", "11", ".1", ".1", "111", "...", "..."],
    'W': ["........", "1.....1.", "1.....1.", "1..1..1.", "1.1.1.1.", "11...11.", "1.....1.", "........", "........"],
    '|': ["1", "1", "1", "1", "1", "1", "1", "1", "1"],
    # 0xE9: a code past 0x7F, so a signed table index would show.
    '\xe9': ["...1....", "..1.....", ".1111...", "1....1..", "111111..", "1.......", ".1111...", "........", "........"],
}
# Widths: the longest row of each glyph.
ORDER = ['A', 'B', 'C', 'g', 'i', 'W', '|', '\xe9']


def header(glyphs, widths, cells, estimate):
    h = bytearray(562)
    h[0:32] = bytes(range(0x40, 0x60))         # kept as read
    struct.pack_into('<HHhh', h, 32, HEIGHT, CELL, estimate, 0x1234)
    struct.pack_into('<hhhhh', h, 40, 2, 0, 0, SPACING, glyphs)
    h[50:306] = bytes(widths)
    h[306:562] = bytes(cells)
    return bytes(h)


def glyph_rows(g):
    rows = [r.ljust(CELL, '.') for r in GLYPHS[g]]
    return [[0 if ch == '.' else int(ch) for ch in r] for r in rows]


def sheet(level_of):
    """Rows of the glyph sheet, top first; level_of maps a picture value."""
    rows = []
    for g in ORDER:
        for r in glyph_rows(g):
            rows.append([level_of(v) for v in r])
    return rows


def bmp8(rows, palette):
    w, h = len(rows[0]), len(rows)
    pitch = (w + 3) & ~3
    pixels = bytearray()
    for r in reversed(rows):                    # bottom-up
        pixels += bytes(r) + bytes(pitch - w)
    table = b''.join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    off = 14 + 40 + len(table)
    fh = b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off)
    ih = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, 0, 0, 0, len(palette), len(palette))
    return fh + ih + table + bytes(pixels)


def tables():
    widths = [0] * 256
    cells = [255] * 256
    for i, g in enumerate(ORDER):
        widths[ord(g)] = max(len(r) for r in GLYPHS[g])
        cells[ord(g)] = i
    return widths, cells


def encode_sfnt(hdr, rows, widths, cells):
    data = bytearray()
    offsets = [0] * 256
    for c in range(256):
        if widths[c] == 0:
            continue
        offsets[c] = len(data)
        for r in range(HEIGHT):
            px = rows[cells[c] * HEIGHT + r][:CELL]
            spans, kept, i = [], 0, 0
            while i < CELL:
                skip = run = 0
                while skip < 15 and i < CELL and px[i] == 0:
                    skip += 1
                    i += 1
                while run < 15 and i < CELL and px[i] != 0:
                    run += 1
                    i += 1
                spans.append(skip << 4 | run)
                if run:
                    kept = len(spans)
            data.append(kept)
            data += bytes(spans[:kept])
    return b'SFNT' + hdr + struct.pack('<256h', *offsets) + struct.pack('<I', len(data)) + bytes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    widths, cells = tables()
    hdr = header(len(ORDER), widths, cells, 3)
    ink = sheet(lambda v: v)
    grey = [(i * 60 % 256, i * 60 % 256, i * 60 % 256) for i in range(4)]
    with open(os.path.join(here, 'gen.fnt'), 'wb') as f:
        f.write(hdr + bmp8(ink, grey))
    # Coverage: ink 1 is full (7), ink 2 a mid level; the column right of
    # every full pixel gets a faint fringe, so all levels 0..7 occur.
    cover = []
    for row in ink:
        out = [7 if v == 1 else (4 if v == 2 else 0) for v in row]
        for x in range(1, CELL):
            if out[x] == 0 and row[x - 1] == 1:
                out[x] = 1 + (x % 6)             # 1..6
        cover.append(out)
    levels = [(i * 36, i * 36, i * 36) for i in range(8)]
    with open(os.path.join(here, 'gen.aaf'), 'wb') as f:
        f.write(hdr + bmp8(cover, levels))
    with open(os.path.join(here, 'gen.sfnt'), 'wb') as f:
        f.write(encode_sfnt(hdr, ink, widths, cells))


if __name__ == '__main__':
    main()
