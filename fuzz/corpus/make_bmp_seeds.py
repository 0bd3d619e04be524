#!/usr/bin/env python3
"""Writes the seed corpus of the bmp_read fuzz target: the small BMP fixtures
of the picture tests (tests/data/bmp, made by make_bmp.py), and files with
LZSS pixels (compression "LZSS", image size = stream bytes, horizontal
resolution = mode) made with the encoder of make_codec_seeds.py, whole, cut
and with a wrong mode.

    python3 fuzz/corpus/make_bmp_seeds.py
"""
import os
import struct

import seeds
from make_codec_seeds import lzss

FIXTURES = os.path.join(seeds.HERE, "..", "..", "tests", "data", "bmp")
COPIED = ["py_pal8_256.bmp", "py_pal8_topdown.bmp", "py_pal8_mb.bmp", "py_rgb16_555.bmp",
          "py_rgb16_565masks.bmp", "py_rgb24_table.bmp", "py_bits4.bmp", "im_pal8_v3.bmp",
          "im_rgb24_v5.bmp", "im_core.bmp", "im_rgb16_565.bmp", "im_rle8.bmp"]


def lzss_bmp(width, height, bits, pixels, mode, colors=b"", xres=None, code=b"LZSS"):
    stream = lzss(pixels, mode)
    offset = 54 + len(colors)
    n = len(colors) // 4
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHH4sIiiII", 40, width, height, 1, bits, code, len(stream),
                       mode if xres is None else xres, 0, n, n)
    return head + info + colors + stream


def main():
    for name in COPIED:
        with open(os.path.join(FIXTURES, name), "rb") as f:
            seeds.write("bmp_read", name, f.read())
    colors = b"".join(bytes([i * 16, 255 - i * 16, i * 8, 0]) for i in range(16))
    w, h = 24, 10  # rows of 24 bytes: no padding
    pix8 = bytes((x // 3 + y) % 16 for y in range(h) for x in range(w))
    seeds.write("bmp_read", "lzss_8bit_c4", lzss_bmp(w, h, 8, pix8, 0xC4, colors))
    seeds.write("bmp_read", "lzss_8bit_mode0", lzss_bmp(w, h, 8, pix8, 0xC4, colors, xres=0))
    seeds.write("bmp_read", "lzss_8bit_swapped", lzss_bmp(w, h, 8, pix8, 0xB3, colors, code=b"SSZL"))
    pix16 = b"".join(struct.pack("<H", (x * 33 + y) & 0x7FFF) for y in range(4) for x in range(6))
    seeds.write("bmp_read", "lzss_16bit_topdown", lzss_bmp(6, -4, 16, pix16, 0xA2))
    whole = lzss_bmp(w, h, 8, pix8, 0xC4, colors)
    seeds.write("bmp_read", "lzss_cut", whole[:-5])
    seeds.write("bmp_read", "lzss_bad_mode", lzss_bmp(w, h, 8, pix8, 0xC4, colors, xres=0x77))


if __name__ == "__main__":
    main()
