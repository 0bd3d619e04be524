#!/usr/bin/env python3
"""Seeds for the clipboard bitmap fuzz target: small device-independent
bitmap blocks (a BMP file without its 14-byte file header) of each depth,
one with a short colour table and one stored top row first."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../fuzz/corpus/dib_read")
os.makedirs(out, exist_ok=True)


def block(w, h, bits, colors=0, table=0):
    row = (bits // 8 * w + 3) & ~3
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, row * abs(h), 0, 0, colors, 0)
    tab = b"".join(bytes((i * 40 % 256, 255 - i * 9 % 256, i * 17 % 256, 0)) for i in range(table))
    pix = bytes((i * 7 + 3) % 256 if bits != 8 else i % max(table, 1) for i in range(row * abs(h)))
    return head + tab + pix


seeds = {
    "pal8_16.dib": block(6, 3, 8, 16, 16),
    "pal8_256.dib": block(5, 2, 8, 0, 256),
    "rgb16.dib": block(7, 3, 16),
    "rgb24.dib": block(5, 2, 24),
    "rgb24_topdown.dib": block(3, -4, 24),
    "rgb32.dib": block(4, 2, 32),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
