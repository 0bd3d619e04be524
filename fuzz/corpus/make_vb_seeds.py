#!/usr/bin/env python3
"""Writes the seed corpora of the value-base fuzz targets: name tables
("HDIC" blocks) for hdic_load, project files (an "HPFS" file whose root
block holds a value base) for vb_project, and ini texts of the value base's
text form for vb_fromini; each intact and with one field damaged.

    python3 fuzz/corpus/make_vb_seeds.py
"""
import struct

from make_pool_seeds import damaged, hpfs
from seeds import write


def hdic(names, entry=74, first_id=0x1000):
    out = b"HDIC" + struct.pack("<III", 16, entry, len(names))
    for i, name in enumerate(names):
        e = struct.pack("<I", 0) + name.ljust(64, b"\0") + struct.pack("<H", 1)
        e += struct.pack("<I", first_id + i).ljust(entry - 70, b"\0")
        out += e
    return out


def record(ident, kind, payload):
    return struct.pack("<IHH", ident, len(payload) + 4, kind) + payload


def container(refs, records):
    return struct.pack("<II", 0, refs) + b"".join(records)


NAMES = [b"World", b"Hall", b"Count", b"Title", b"Pos", b"Box", b"OnClick", b"Blob", b"Self"]


def project(handle_of, cycle=False):
    """Blobs: 0 root block, 1 root container, 2 /World, 3 /World/Hall,
    4 a script's source text."""
    ident = {n: 0x1000 + i for i, n in enumerate(NAMES)}
    root = struct.pack("<II", handle_of(1), 0x1000 + len(NAMES)) + hdic(NAMES)
    top = container(1, [record(ident[b"World"], 1, struct.pack("<I", handle_of(2))),
                        record(ident[b"Count"], 2, struct.pack("<i", -7))])
    world = container(1, [record(ident[b"Hall"], 1, struct.pack("<I", handle_of(3))),
                          record(ident[b"Title"], 3, b"Hello;\0")])
    hall = [record(ident[b"Pos"], 4, struct.pack("<hh", 3, -4)),
            record(ident[b"Box"], 5, struct.pack("<hhhh", 1, 2, 30, 40)),
            record(ident[b"OnClick"], 0x22, struct.pack("<II", handle_of(4), 0)),
            record(ident[b"Blob"], 0x40, bytes(range(20)))]
    if cycle:
        hall.append(record(ident[b"Self"], 1, struct.pack("<I", handle_of(2))))
    source = b"SetObjImage(\"a\");\nGoToView(2);\r\n\0"
    return [root, top, world, container(1, hall), source]


INI = b"""[/]
Count=long:-7
Title=str:Hello there
World=container
[/World/]
Pos=point:3, -4
Box=rect:1, 2, 30, 40
OnClick=script
Blob=other
Hall=container
[/World/OnClick]
1=.SetObjImage("a")\\s
2=.x = 1 \\\\ 2\\
3=. + 3
Size=12
Type=34
TextSize=40
[/World/Blob]
1=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
2=10 11
Size=22
Type=64
[/World/Hall/]
Empty=str:
"""


def main():
    table = hdic([b"alpha", b"Beta", b"beta", b"x" * 63])
    write("hdic_load", "four_names", table)
    write("hdic_load", "empty", hdic([]))
    write("hdic_load", "wide_values", hdic([b"a", b"b"], entry=80))
    write("hdic_load", "entry_69", damaged(table, 8, 69))
    write("hdic_load", "count_past_end", damaged(table, 12, 5))
    write("hdic_load", "unterminated", table[:20] + b"y" * 64 + table[84:])
    write("hdic_load", "duplicate", hdic([b"same", b"same"]))

    # The root block is the pool's root handle (blob 0).
    good = hpfs(project, block=64)
    write("vb_project", "project64", good)
    write("vb_project", "project256", hpfs(project, block=256))
    write("vb_project", "cycle", hpfs(lambda h: project(h, cycle=True), block=64))
    # Block 1 is the root block's head, block 2 its data: damage the name
    # table's entry size and a record size of the root container.
    write("vb_project", "bad_entry_size", damaged(good, 2 * 64 + 8 + 8, 75))
    write("vb_project", "bad_root_handle", damaged(good, 2 * 64, 0x55))

    write("vb_fromini", "project", INI)
    write("vb_fromini", "bad_type", INI.replace(b"Type=64", b"Type=1"))
    write("vb_fromini", "small_text", INI.replace(b"TextSize=40", b"TextSize=0"))
    write("vb_fromini", "unknown_prefix", INI + b"[/]\nOdd=float:1.5\n")
    write("vb_fromini", "deep", b"".join(b"[/" + b"a/" * i + b"]\na=container\n" for i in range(70)))


if __name__ == "__main__":
    main()
