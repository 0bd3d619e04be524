#!/usr/bin/env python3
"""Writes the seed corpus of the project fuzz target: project files whose
value base holds what the project reads (globals of every type, inventory
items, a template with a script's signature, a script with stale code and
a stored script version), intact, without "/Globals", and with a damaged
record.

    python3 fuzz/corpus/make_project_seeds.py
"""
import struct

from make_pool_seeds import damaged, hpfs
from make_vb_seeds import container, hdic, record
from seeds import write

NAMES = [b"Globals", b"Inventory", b"Templates", b"World", b"Score", b"Hero", b"Spot", b"Area", b"x" * 32,
         b"Key", b"Door", b"Template", b"Hall", b"OnClick", b"OnClick Descr", b"ScriptVersion", b"NoAutoLoad"]


def project(handle_of, globals_=True):
    """Blobs: 0 root block, 1 root, 2 /Globals, 3 /Inventory, 4 /Inventory/Key,
    5 /Templates, 6 /Templates/Door, 7 /World, 8 /World/Hall, 9 the script's
    source, 10 its stale code."""
    i = {n: 0x1000 + k for k, n in enumerate(NAMES)}
    c = lambda name, h: record(i[name], 1, struct.pack("<I", handle_of(h)))
    root_block = struct.pack("<II", handle_of(1), 0x1000 + len(NAMES)) + hdic(NAMES)
    top = [c(b"Inventory", 3), c(b"Templates", 5), c(b"World", 7),
           record(i[b"ScriptVersion"], 2, struct.pack("<i", 4296))]
    if globals_:
        top.insert(0, c(b"Globals", 2))
    glob = container(1, [record(i[b"Score"], 2, struct.pack("<i", 5)), record(i[b"Hero"], 3, b"Mia\0"),
                         record(i[b"Spot"], 4, struct.pack("<hh", 3, -4)),
                         record(i[b"Area"], 5, struct.pack("<hhhh", 1, 2, 30, 40)),
                         record(i[b"x" * 32], 2, struct.pack("<i", 1)), record(i[b"Key"], 2, struct.pack("<i", 0))])
    inventory = container(1, [c(b"Key", 4)])
    key = container(1, [])
    templates = container(1, [c(b"Door", 6)])
    door = container(1, [record(i[b"OnClick Descr"], 3, b"void, int x, int y\0")])
    world = container(1, [c(b"Hall", 8)])
    hall = container(1, [record(i[b"Template"], 3, b"Door\0"), record(i[b"NoAutoLoad"], 2, struct.pack("<i", 0)),
                         record(i[b"OnClick"], 0x22, struct.pack("<II", handle_of(9), handle_of(10)))])
    source = b"int z = x + y;\0"
    return [root_block, container(1, top), glob, inventory, key, templates, door, world, hall, source, b"old!"]


def count(blocks, n):
    """The file with n for the header's block count."""
    return blocks[:8] + struct.pack("<I", n) + blocks[12:]


def main():
    good = hpfs(project, block=256)
    write("project_open", "project", good)
    write("project_open", "no_globals", hpfs(lambda h: project(h, globals_=False), block=256))
    small = hpfs(project, block=64)
    write("project_open", "small_blocks", small)
    # Block counts that run far past the file's end, where the next block
    # would be appended: 1 GiB behind a file of 3 KB, and 64 M blocks of
    # 32 bytes.
    write("project_open", "count_past_end", count(small, 0x0100002F))
    write("project_open", "count_64m_blocks", count(hpfs(project, block=32), 0x04000000))
    # The root block's data (block 2): its root container handle damaged.
    write("project_open", "bad_root", damaged(good, 2 * 256, 0x77))


if __name__ == "__main__":
    main()
