#!/usr/bin/env python3
"""Writes the seed corpus of the installini fuzz target: install.ini texts
with CD file lists (measured, emulated, broken), plain and packed as paged
LZSS files.

    python3 fuzz/corpus/make_installini_seeds.py
"""
import os
import sys

from seeds import write

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "data", "pagedlzss"))
from lzss_pages import paged  # noqa: E402

LISTS = (b"[MAIN]\r\nCAPTION = Setup\r\n[CDS]\r\nCDNUM = 2\r\n"
         b"[CD1.Common]\r\n1.a = a.bin USERDEFINED\\ 12\r\n"
         b"[CD1.WIN95]\r\n1.b = \"Sub\\b.bin\" \"USERDEFINED\\Data Files\\\"\r\n"
         b"[CD2.Common]\r\n2.c = c.bin USERDEFINED\\\r\n")
EMULATED = LISTS.replace(b"CDNUM = 2\r\n", b"CDNUM = 2\r\nCDEmulation1 = C:\\CD\r\nCDEmulation2 = C:\\CD2\\\r\n")
SEEDS = {
    "lists": LISTS,
    "emulated": EMULATED,
    "packed": paged(LISTS),
    "packed_small_pages": paged(EMULATED, page=64, cap=8),
    "missing_file": b"[CD1.Common]\r\n1.a = gone.bin USERDEFINED\\\r\n",
    "one_token": b"[CD1.Common]\r\n1.a = a.bin\r\n",
    "escape": b"[CD1.Common]\r\n1.a = ..\\..\\x USERDEFINED\\\r\n1.b = \"\" \"\"\r\n",
    "quote_inside": b"[CD1.Common]\r\n1.a = a\"b USERDEFINED\\\r\n",
    "short": b"[M",
    "lzss_garbage": b"LZSS\x01\x02\x03 not paged",
}
for name, data in SEEDS.items():
    write("installini", name, data)
