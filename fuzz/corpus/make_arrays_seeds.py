#!/usr/bin/env python3
"""Writes the seed corpus of arrays_load: the "Arrays" part of savegames, one
of every element type as the game writes them, and texts with what a
damaged or hand-edited file holds (indexes outside, values that do not read,
counts past the limit, names that differ only in case, the list section
listing itself).

    python3 fuzz/corpus/make_arrays_seeds.py
"""
from seeds import write


def ini(sections):
    out = ""
    for name, entries in sections:
        out += "[%s]\r\n" % name
        out += "".join("%s=%s\r\n" % kv for kv in entries) + "\r\n"
    return out.encode("latin-1")


def array(name, kind, values):
    entries = [("Count", str(len(values))), ("Type", kind)]
    entries += [(str(i), v) for i, v in enumerate(values) if v is not None]
    return (name, entries)


write("arrays_load", "every_type.ini", ini([
    ("Arrays", [("Box", ""), ("Words", ""), ("Spots", ""), ("Score", "")]),
    array("Box", "TRect", ["0, 0, 10, 20", "-5, -6, 7, 8"]),
    array("Words", "str", ["cat", None, "big dog", ""]),
    array("Spots", "TPoint", ["1, 2", "-32768, 32767"]),
    array("Score", "int", ["5", "-2147483648", "2147483647"]),
]))

write("arrays_load", "damaged.ini", ini([
    ("Arrays", [("A", ""), ("B", ""), ("C", ""), ("D", ""), ("A", ""), ("Missing", "")]),
    ("A", [("Count", "3"), ("Type", "int"), ("-1", "5"), ("3", "1"), ("0", "x"), ("00", "7"),
           ("4294967296", "9"), ("1", "99999999999")]),
    ("B", [("Count", "70000"), ("Type", "int")]),
    ("C", [("Count", "2"), ("Type", "float"), ("0", "1")]),
    ("D", [("Count", "2"), ("Type", "TRect"), ("0", "1, 2, 3"), ("1", "1 2 3 4"), ("0", "1,2x,3,4")]),
]))

write("arrays_load", "names.ini", ini([
    ("Arrays", [("a", ""), ("A", ""), ("Arrays", ""), ("Count", ""), ("1x", "")]),
    ("a", [("Count", "2"), ("Type", "str"), ("0", "lower")]),
    ("Arrays", [("Count", "2"), ("Type", "str"), ("1", "in the list")]),
    ("1x", [("Count", "1"), ("Type", "TPoint"), ("0", "3, 4")]),
]))

write("arrays_load", "largest.ini", ini([
    ("Arrays", [("Big", "")]),
    ("Big", [("Count", "65535"), ("Type", "TRect"), ("65534", "1, 1, 1, 1")]),
]))
