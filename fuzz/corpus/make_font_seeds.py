#!/usr/bin/env python3
"""Writes the seed corpus of the fontread fuzz target from the font fixtures
(tests/data/fonts/, made by make_fonts.py there).

A seed: a byte choosing the font kind (bits 0-1: bitmap, run-length,
anti-aliased, anti-aliased), the target format ((value >> 2) % 5) and the
row order (bit 7), six bytes of clip and position, then the font file.

    python3 fuzz/corpus/make_font_seeds.py
"""
import os

import seeds

DATA = os.path.join(seeds.HERE, "..", "..", "tests", "data", "fonts")


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def main():
    cases = [
        ("bmp_8", 0 | 0 << 2, b"\x01\x02\x05\x06\x20\x10", fixture("gen.fnt")),
        ("bmp_24_backward", 0 | 3 << 2 | 0x80, b"\x00\x00\x00\x00\x28\x14", fixture("gen.fnt")),
        ("sfnt_565", 1 | 2 << 2, b"\x03\x01\x0a\x02\x10\x08", fixture("gen.sfnt")),
        ("sfnt_32_cut", 1 | 4 << 2, b"\x00\x04\x00\x00\x7f\x05", fixture("gen.sfnt")),
        ("aa_555", 2 | 1 << 2, b"\x02\x02\x03\x03\x1f\x0f", fixture("gen.aaf")),
        ("aa_8", 2 | 0 << 2 | 0x80, b"\x07\x00\x11\x01\x80\x02", fixture("gen.aaf")),
        ("sfnt_short", 1, b"\x00" * 6, fixture("gen.sfnt")[:1100]),
    ]
    for name, kind, place, font in cases:
        seeds.write("fontread", name, bytes([kind]) + place + font)


if __name__ == "__main__":
    main()
