#!/usr/bin/env python3
"""Writes the seed corpora of the compressedfile and packfs fuzz targets.

compressedfile: whole compressed files ("LZSS"/"LZIS" header, block offset
table, blocks), with raw, empty and encoded blocks, and a few damaged ones.
packfs: whole pack files, intact and damaged. Both are made with the fixture
writer of tests/data/make_pack.py.

Inputs that once failed (crash_*) are kept beside the seeds as they were
found.

    python3 fuzz/corpus/make_lzfile_seeds.py
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "data"))
sys.path.insert(0, HERE)
import make_codec_seeds as codecs  # noqa: E402
import make_pack as mp  # noqa: E402
from seeds import write  # noqa: E402


def pack(files, reserved=b"\0" * 14):
    words = sorted(files)
    dir_size = len(mp.directory([(w, 0, 0) for w in words]))
    offset, entries, body = 40 + dir_size, [], b""
    for w in words:
        entries.append((w, offset, len(files[w])))
        body += files[w]
        offset += len(files[w])
    return mp.header(len(words), dir_size, reserved) + mp.directory(entries) + body


def main():
    content = mp.text(700) + mp.noise(324, 1) + b"\0" * 256 + mp.text(200)
    lzss = lambda b: codecs.lzss(b, 0xB4)  # noqa: E731
    write("compressedfile", "lzss_mixed", mp.compressed(b"LZSS", 0xB4, 256, content, {4}, lzss))
    write("compressedfile", "lzis_mixed", mp.compressed(b"LZIS", 2, 256, content, {4}, codecs.lzis))
    write("compressedfile", "lzss_raw", mp.compressed(b"LZSS", 0xA2, 100, mp.noise(250, 2)))
    write("compressedfile", "empty", mp.compressed(b"LZSS", 0xC4, 4096, b""))
    good = mp.compressed(b"LZSS", 0xB4, 256, content, {4}, lzss)
    write("compressedfile", "bad_block_size", good[:8] + struct.pack("<I", 0) + good[12:])
    write("compressedfile", "bad_order", good[:18] + struct.pack("<I", 20) + good[22:])
    write("compressedfile", "bad_stored_long", mp.compressed(b"LZSS", 0xB4, 256, content)[:-200] + b"x" * 300)

    files = {
        b"A.BMP": mp.noise(40, 3),
        b"ANIM\\INTRO.ANI": mp.noise(60, 4),
        b"ANIM\\X.ANI": b"0123456789",
        b"ANIM\\Y.ANI": b"",
        b"B.WAV": mp.text(50),
        b"DOCS\\": b"",
        b"SND\\LOOPS\\RAIN.WAV": mp.noise(30, 5),
    }
    write("packfs", "small", pack(files))
    write("packfs", "empty", pack({}))
    write("packfs", "lower_case", pack({b"a.bmp": b"x", b"anim\\x.ani": b"yy"}))
    write("packfs", "deep", pack({b"A\\B\\C\\D\\E\\F\\G.TXT": b"g", b"A\\B\\X": b"x"}))
    good = pack(files)
    write("packfs", "bad_shared", good[:56] + b"\x09" + good[57:])  # record 1 shares 9 of 5
    write("packfs", "bad_signature", good[:16] + b"\x1b" + good[17:])
    write("packfs", "bad_entry_end", good[:-5])


if __name__ == "__main__":
    main()
