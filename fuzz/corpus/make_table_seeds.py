#!/usr/bin/env python3
"""Writes the seed corpora of the table_open and table_import fuzz targets.

A table_open seed is a u32 length of the index file, the index file, then
the data file. A table_import seed is a mode byte (bits 0-1 the delimiter:
tab, comma, semicolon, CR; bit 2 merging) and the text.

    python3 fuzz/corpus/make_table_seeds.py
"""
import struct

import seeds

BSTR, WSTR, DWSTR, BYTE, WORD, DWORD = 0x101, 0x201, 0x401, 0x103, 0x203, 0x403


def fixed(n):
    return n * 256 + 2


def fixedcols(n):
    return n * 256 + 4


def index(rows, flags, rowtype, defcol, descr=(), positions=(), free=()):
    out = b"CJT\x1a" + struct.pack("<6I", rows, flags, len(free), len(descr), rowtype, defcol)
    for col, t in descr:
        out += struct.pack("<II", col, t)
    if flags & 1:
        out += b"".join(struct.pack("<I", p) for p in positions)
        out += b"".join(struct.pack("<II", s, n) for s, n in free)
    return out


def text_row(k, cells):
    body = b"".join(len(c).to_bytes(k, "little") + c for c in cells)
    return len(body).to_bytes(k, "little") + body


def table(name, idx, data):
    seeds.write("table_open", name, struct.pack("<I", len(idx)) + idx + data)


# Text rows with an index and a free extent between them.
r0 = text_row(2, [b"alpha", b"be"])
gap = b"\0" * 5
r1 = text_row(2, [b"", b"gamma", b"x"])
table("wstr_indexed", index(2, 7, WSTR, BSTR, [(1, BSTR)], [0, len(r0) + 5], [(len(r0), 5)]), r0 + gap + r1)
# The same rows without an index: walked, and built when wanted.
table("wstr_walked", index(2, 0, WSTR, BSTR), r0 + r1[: len(r1)])
table("wstr_build", index(0, 2, WSTR, BSTR), r0 + r1)
# Fixed columns, numbers and fixed cells: found by multiplying.
fc = bytes([7]) + struct.pack("<H", 513) + struct.pack("<i", -9) + b"abc"
table("fixedcols", index(0, 6, fixedcols(4), BYTE, [(1, WORD), (2, DWORD), (3, fixed(3))]), fc * 3)
# Fixed columns with a text column: walked cell by cell.
fw = bytes([1]) + bytes([3]) + b"xyz" + bytes([0])
table("fixedcols_text", index(0, 2, fixedcols(3), BYTE, [(1, BSTR)]), fw * 2)
table("fixed_rows", index(3, 0, fixed(6), BSTR), b"\x02hi\x00\x00\x00" * 3)
table("dwstr_long_cell", index(1, 7, DWSTR, DWSTR, (), [0]), struct.pack("<II", 12, 0x7FFFFFF0) + b"trunc")
table("empty_created", index(0, 6, BSTR, BSTR, [(0, WORD), (0, BYTE)]), b"")
# Damaged: counts past the file, extents out of order, a bad type.
table("rows_past_file", index(0x3FFFFFFF, 7, BSTR, BSTR), b"")
table("extents_unordered", index(0, 7, BSTR, BSTR, (), [], [(20, 4), (10, 4)]), b"\0" * 30)
table("bad_row_type", index(0, 7, BYTE, BSTR), b"")


def text(name, mode, body):
    seeds.write("table_import", name, bytes([mode]) + body)


text("tabs_crlf", 0, b"a\tb\r\nc\r\n")
text("empty_cells", 0, b"a\t\tb\n\rc\r\rd")
text("merged", 4, b"a\t\t\tb\t\r\n\t\tc")
text("numbers", 0, b"x\t1\t-2147483648\tq\tfixedlong\r\n\t\t4294967295")
text("comma", 1, b"one,two,,three\nfour")
text("cr_delimiter", 3, b"a\rb\r\nc")
