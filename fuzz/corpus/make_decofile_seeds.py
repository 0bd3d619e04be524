#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/decoration_load.cpp: whole decoration
files, a little-endian u32 value of the scripts' followed by a "DCRN" block
(u32 count, then per item u16 left, u16 top, 64-byte name ended by a zero).

    python3 fuzz/corpus/make_decofile_seeds.py
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "decoration_load")


def item(x, y, name):
    raw = name.encode("ascii")
    return struct.pack("<HH", x & 0xFFFF, y & 0xFFFF) + raw + b"\0" * (64 - len(raw))


def block(items, count=None, tag=b"DCRN"):
    return tag + struct.pack("<I", len(items) if count is None else count) + b"".join(items)


SEEDS = {
    "short": b"\x01\x02\x03",
    "valueonly": struct.pack("<i", -7),
    "ab": struct.pack("<I", 0x01020304) + block([item(7, 8, "a.bmp"), item(9, 10, "B.BMP"), item(1, 1, "c.bmp")]),
    "empty": struct.pack("<I", 0) + block([]),
    "badtag": struct.pack("<I", 5) + block([item(0, 0, "a.bmp")], tag=b"DCRM"),
    "overcount": struct.pack("<I", 6) + block([item(0, 0, "a.bmp")], count=2),
    "cut": struct.pack("<I", 7) + block([item(0, 0, "a.bmp")])[:-1],
    "unended": struct.pack("<I", 8) + b"DCRN" + struct.pack("<IHH", 1, 0, 0) + b"n" * 64,
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
