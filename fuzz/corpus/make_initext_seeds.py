#!/usr/bin/env python3
"""Writes the seed corpus of the initext fuzz target: ini texts as people and
programs write them, with each kind of line break, comments, bare keys,
unclosed headers, repeated names and a few bytes that are not text.

    python3 fuzz/corpus/make_initext_seeds.py
"""
from seeds import write

SEEDS = {
    "empty": b"",
    "install": b"; install script\r\n[Setup]\r\nTitle = Marbleby\r\nColour = 255, 128, 0\r\n"
               b"Flags = BOLD, A\r\nPos = 10, 20, 300, 200\r\n\r\n[Files]\r\nCount=0x10\r\nList = a, b , c\r\n",
    "lf_only": b"[A]\na=1\nb = 2\n[B]\nc=-3\n",
    "cr_only": b"[A]\ra=1\r[B]\rb=2",
    "no_final_break": b"[A]\r\nkey = value",
    "comments": b";[Hidden]\r\n  ; x = 1\r\n[Shown]\r\nsemi = a;b\r\n; last\r\n",
    "bare_and_empty": b"[S]\r\nbare line\r\n=no key\r\nempty =\r\n  \t \r\n[]\r\n[S]\r\nagain=1\r\n",
    "unclosed": b"[Open\r\nk=v\r\n[Close]]\r\nx=y",
    "repeated": b"[R]\r\nk=1\r\nk=2\r\n[R]\r\nk=3\r\n[r]\r\nk=4\r\n",
    "binary": b"[B\x00in]\r\nk\x00ey = v\x80\xff\r\n\x00\r\n[\x01]\r\nID = 0x7FFFFFFF\r\nref = \x01\r\n",
    "ids": b"[Item]\r\nkind = Other\r\nnum = 99999999999\r\n[Other]\r\nID = -12\r\n",
}

for name, data in SEEDS.items():
    write("initext", name, data)
