#!/usr/bin/env python3
"""Writes the seed corpus of the pagedlzss fuzz target: paged LZSS files with
one, several and no pages, another page size and codec, and one file for
each kind of header the open refuses.

The pages are coded by the greedy coder of tests/data/pagedlzss/lzss_pages.py,
which knows nothing of the library.

    python3 fuzz/corpus/make_pagedlzss_seeds.py
"""
import os
import struct
import sys

from seeds import write

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "data", "pagedlzss"))
from lzss_pages import paged  # noqa: E402


def patched(data, at, value):
    data = bytearray(data)
    struct.pack_into("<I", data, at, value)
    return bytes(data)


ini = b"; zuninst\r\n[Files]\r\nF1 = C:\\Games\\a.pak\r\nF2 = C:\\Games\\b.pak\r\n" * 4
small = paged(ini, page=64, cap=8)
SEEDS = {
    "empty": paged(b""),
    "one_page": paged(ini),
    "pages_64": small,
    "mode_b2": paged(ini[:150], page=100, cap=3, mode=0xB2),
    "bad_page_size_0": patched(small, 8, 0),
    "bad_page_size_huge": patched(small, 8, 0x1000001),
    "bad_capacity_wraps": patched(small, 12, 0xFFFFFFFC),
    "bad_table_past_media": patched(small, 12, 0x100000),
    "bad_offset_in_table": patched(small, 18, 20),
    "bad_offset_outside": patched(small, 22, 0x7FFFFFF0),
    "bad_offsets_backwards": patched(small, 26, struct.unpack_from("<I", small, 18)[0]),
    "bad_size_beyond_pages": patched(small, 4, 64 * 4 + 1),
    "bad_table_full": patched(paged(b"x" * 8, page=4, cap=3), 26, 30),
    "bad_signature": b"LZSX" + small[4:],
    "bad_codec": small[:16] + b"\x99" + small[17:],
    "bad_page_longer": small + b"\xff\xff\xff\xff",
}

for name, data in SEEDS.items():
    write("pagedlzss", name, data)
