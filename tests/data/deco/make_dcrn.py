#!/usr/bin/env python3
"""Writes the decoration block fixtures in tests/data/deco/.

A writer of its own for the "DCRN" block, made from the layout alone:
"DCRN", u32 item count, then per item u16 left, u16 top and a 64-byte name
ended by a zero and padded with zeros (all little-endian).

Outputs:
    three.dcrn      star.bmp at (10, 20), flower.bmp at (300, 200) and a
                    63-character name at (65535, 7) (left -1 as u16)
    junk.dcrn       the same items with 0xAA after each name's terminator
    empty.dcrn      no items
    prefixed.dcrn   the bytes "ABCD" and then three.dcrn's block, as a
                    decoration file with the scripts' value before it
    placed.dcrn     the items the decoration tests place: C:\\Pics\\star (the
                    stem of an animated item) at (4, 6), C:\\Pics\\dot.bmp at (30, 2)
    badtag.dcrn     three.dcrn with the tag "DCRM"
    overcount.dcrn  a count of 3 over two items
    hugecount.dcrn  a count of 0xFFFFFFFF over one item
    unended.dcrn    one good item, then a name of 64 letters without its zero
    short.dcrn      six bytes of a header

    python3 tests/data/deco/make_dcrn.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
LONG_NAME = "n" * 59 + ".bmp"  # 63 characters


def item(x, y, name, fill=b"\0"):
    raw = name.encode("ascii") if isinstance(name, str) else name
    assert len(raw) <= 64
    pad = b"" if len(raw) == 64 else b"\0" + fill * (63 - len(raw))
    return struct.pack("<HH", x & 0xFFFF, y & 0xFFFF) + raw + pad


def block(items, count=None, tag=b"DCRN"):
    body = b"".join(items)
    return tag + struct.pack("<I", len(items) if count is None else count) + body


THREE = [(10, 20, "star.bmp"), (300, 200, "flower.bmp"), (-1, 7, LONG_NAME)]


def main():
    files = {
        "three.dcrn": block([item(*i) for i in THREE]),
        "junk.dcrn": block([item(*i, fill=b"\xaa") for i in THREE]),
        "empty.dcrn": block([]),
        "prefixed.dcrn": b"ABCD" + block([item(*i) for i in THREE]),
        "placed.dcrn": block([item(4, 6, "C:\\Pics\\star"), item(30, 2, "C:\\Pics\\dot.bmp")]),
        "badtag.dcrn": block([item(*i) for i in THREE], tag=b"DCRM"),
        "overcount.dcrn": block([item(*i) for i in THREE[:2]], count=3),
        "hugecount.dcrn": block([item(*THREE[0])], count=0xFFFFFFFF),
        "unended.dcrn": block([item(*THREE[0]), item(0, 0, b"x" * 64)]),
        "short.dcrn": b"DCRN\x01\x00",
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
