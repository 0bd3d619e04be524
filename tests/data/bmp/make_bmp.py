#!/usr/bin/env python3
"""Makes the BMP fixtures of the picture tests.

ImageMagick writes the files of the common kinds (BMP3: 40-byte headers,
BMP: 124-byte headers, BMP2: the 12-byte core header, 1 and 32 bits, 16 bits
with 5-6-5 and 5-5-5 masks in the header, run-length 8-bit pixels); this
script writes the kinds ImageMagick does not (16 bits without masks, rows
top-down, the "MB" signature, 4 bits, a 24-bit file with a colour table, 16
bits with 5-6-5 masks behind a 40-byte header, LZSS pixels from an encoder
written apart from the library's) and the 256-colour file written exactly as
the library writes it.

For every file the library reads, NAME.rgb holds its pixels as red, green,
blue bytes, top row first: from ImageMagick for its own files, computed here
for the others (5-bit channels widen as (c << 3) | (c >> 2), as ImageMagick
widens them, 6-bit ones as (c << 2) | (c >> 4); 16-bit files are 5-5-5
unless their masks say 5-6-5).

Usage: make_bmp.py [output folder]   (default: this script's folder)
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else HERE
# The LZSS encoder of the fuzz seeds, written apart from the library's own.
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "fuzz", "corpus"))
from make_codec_seeds import lzss  # noqa: E402


def put(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def bmp(pixels_rows, width, height_field, bits, colors=b"", sig=b"BM", info_extra=b"",
        compression=0, colors_used=None, xres=0):
    """A BMP with a 40-byte info header (plus info_extra, counted into the
    colour table's place as the masks of BI_BITFIELDS are). pixels_rows are
    the rows in file order, unpadded."""
    stride = (bits * width // 8 + 3) & ~3
    data = b"".join(r + b"\0" * (stride - len(r)) for r in pixels_rows)
    offset = 14 + 40 + len(info_extra) + len(colors)
    n = len(colors) // 4 if colors_used is None else colors_used
    head = struct.pack("<2sIHHI", sig, offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height_field, 1, bits, compression,
                       0, xres, 0, n, n)
    return head + info + info_extra + colors + data


def palette(n):
    # Entries blue, green, red, 0; every colour different.
    return b"".join(bytes([(i * 5) & 255, (i * 11 + 3) & 255, 255 - i, 0]) for i in range(n))


def rgb_of_palette(colors, index):
    b, g, r = colors[4 * index:4 * index + 3]
    return bytes([r, g, b])


def widen5(c):
    return (c << 3) | (c >> 2)


def rgb_of_555(v):
    return bytes([widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31)])


def rgb_of_565(v):
    return bytes([widen5((v >> 11) & 31), ((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4, widen5(v & 31)])


def indexed(width, height, ncolors, seed):
    return [[(x * 7 + y * 13 + seed) % ncolors for x in range(width)] for y in range(height)]


def write_pal8(name, width, height, ncolors, top_down=False, sig=b"BM", seed=0):
    colors = palette(ncolors)
    rows = indexed(width, height, ncolors, seed)  # top row first
    file_rows = rows if top_down else rows[::-1]
    put(name, bmp([bytes(r) for r in file_rows], width, -height if top_down else height, 8,
                  colors, sig))
    put(name + ".rgb", b"".join(rgb_of_palette(colors, i) for r in rows for i in r))


def write_16(name, width, height, masks=None, top_down=False):
    rows = [[(x * 1237 + y * 4099) & 0xFFFF for x in range(width)] for y in range(height)]
    file_rows = rows if top_down else rows[::-1]
    extra = b"" if masks is None else struct.pack("<III", *masks)
    put(name, bmp([b"".join(struct.pack("<H", v) for v in r) for r in file_rows], width,
                  -height if top_down else height, 16, info_extra=extra,
                  compression=0 if masks is None else 3, colors_used=0))
    # Without masks bit 15 is kept in the pixel but is no part of any colour.
    rgb = rgb_of_565 if masks == (0xF800, 0x07E0, 0x001F) else rgb_of_555
    put(name + ".rgb", b"".join(rgb(v) for r in rows for v in r))


def write_24_with_table(name, width, height):
    rows = [[bytes([(x * 9) & 255, (y * 17) & 255, (x * y) & 255]) for x in range(width)]
            for y in range(height)]
    put(name, bmp([b"".join(r) for r in rows[::-1]], width, height, 24, palette(16)))
    put(name + ".rgb", b"".join(bytes([p[2], p[1], p[0]]) for r in rows for p in r))


def write_lzss(name, width, height, mode, xres, code=b"LZSS"):
    """An 8-bit bottom-up file with LZSS pixels: compression code, image size
    = the stream's bytes, horizontal resolution = the mode (0: 0xC4)."""
    colors = palette(32)
    rows = indexed(width, height, 32, 1)
    stride = (width + 3) & ~3
    pixels = b"".join(bytes(r) + b"\0" * (stride - width) for r in rows[::-1])
    stream = lzss(pixels, mode)
    offset = 54 + len(colors)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHH4sIiiII", 40, width, height, 1, 8, code, len(stream), xres, 0, 32, 32)
    put(name, head + info + colors + stream)
    put(name + ".rgb", b"".join(rgb_of_palette(colors, i) for r in rows for i in r))


def write_refused(name, bits, width=9, height=5):
    colors = palette(1 << bits) if bits <= 8 else b""
    stride_bytes = (bits * width + 7) // 8
    rows = [bytes((x * 37 + y) & 255 for x in range(stride_bytes)) for y in range(height)]
    put(name, bmp(rows, width, height, bits, colors))


def imagemagick():
    # The source: 37 x 23 (rows padded), 60 colours, so every kind of file
    # keeps 8 bits per pixel.
    w, h = 37, 23
    src = bytearray()
    for y in range(h):
        for x in range(w):
            i = (x * 7 + y * 3) % 60
            src += bytes([(i * 4) & 255, (i * 37) & 255, (255 - i * 3) & 255])
    src_path = os.path.join(OUT, "source.ppm")
    with open(src_path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + src)
    kinds = [
        ("im_pal8_v3.bmp", ["-type", "Palette", "-compress", "None"], "BMP3:", True),
        ("im_rgb24_v3.bmp", ["-type", "TrueColor", "-compress", "None"], "BMP3:", True),
        ("im_pal8_v5.bmp", ["-type", "Palette", "-compress", "None"], "BMP:", True),
        ("im_rgb24_v5.bmp", ["-type", "TrueColor", "-compress", "None"], "BMP:", True),
        ("im_core.bmp", [], "BMP2:", False),
        ("im_mono.bmp", ["-monochrome", "-compress", "None"], "BMP3:", False),
        ("im_rgba32.bmp", ["-alpha", "set", "-type", "TrueColorAlpha"], "BMP:", False),
        ("im_rgb16_565.bmp", ["-define", "bmp:subtype=RGB565"], "BMP:", True),
        ("im_rgb16_555.bmp", ["-define", "bmp:subtype=RGB555"], "BMP:", True),
        ("im_rle8.bmp", ["-type", "Palette", "-compress", "RLE"], "BMP3:", False),
    ]
    for name, opts, fmt, readable in kinds:
        path = os.path.join(OUT, name)
        subprocess.run(["convert", src_path] + opts + [fmt + path], check=True)
        if readable:
            subprocess.run(["convert", path, "rgb:" + path + ".rgb"], check=True)
    os.remove(src_path)


def main():
    os.makedirs(OUT, exist_ok=True)
    imagemagick()
    # Bottom-up, 256 colours, written as the library writes: rows of 13
    # padded to 16 bytes, both colour counts 256, resolution 0.
    write_pal8("py_pal8_256.bmp", 13, 7, 256)
    write_pal8("py_pal8_topdown.bmp", 10, 6, 40, top_down=True, seed=3)
    write_pal8("py_pal8_mb.bmp", 5, 4, 20, sig=b"MB", seed=5)
    write_16("py_rgb16_555.bmp", 11, 5)
    write_16("py_rgb16_565masks.bmp", 6, 4, masks=(0xF800, 0x07E0, 0x001F), top_down=True)
    write_24_with_table("py_rgb24_table.bmp", 7, 3)
    write_lzss("py_lzss_b3.bmp", 30, 9, 0xB3, 0xB3)
    write_lzss("py_lzss_mode0.bmp", 17, 6, 0xC4, 0)
    write_lzss("py_lzss_sszl.bmp", 12, 4, 0xA5, 0xA5, code=b"SSZL")
    write_refused("py_bits4.bmp", 4)
    write_refused("py_bits32.bmp", 32)


if __name__ == "__main__":
    main()
