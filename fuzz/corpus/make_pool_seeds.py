#!/usr/bin/env python3
"""Writes the seed corpora of the bfhp_open, pool_load and hpfs_lookup fuzz
targets: "HPFS" block files and "POOL" files holding small folder trees (the
folder entries of the handle file system), intact and with one field damaged.

    python3 fuzz/corpus/make_pool_seeds.py
"""
import struct

from seeds import write

END = 0xFFFFFFFF


def folder(entries):
    """Folder data: (handle, is_folder, name) entries, packed."""
    out = b""
    for handle, is_folder, name in entries:
        out += struct.pack("<IHH", handle, 1 if is_folder else 0, len(name)) + name
    return out


def tree(handle_of):
    """Blobs of a small tree; handle_of(i) gives the handle of blob i.
    Blob 0 is the root folder, 1 a sub-folder, 2.. files."""
    files = [b"hello", bytes(range(256)) * 3, b"x" * 1000, b""]
    root = folder([(handle_of(1), True, b"docs"), (handle_of(2), False, b"a.txt"),
                   (handle_of(3), False, b"Big.bin")])
    sub = folder([(handle_of(4), False, b"long.txt"), (handle_of(5), False, b"empty")])
    return [root, sub] + files


def hpfs(blobs_of, block=64, root=0):
    """An HPFS file: each blob a handle of depth 0, or 1 when it needs more
    slots than a head has."""
    f, slots = block // 4, (block - 8) // 4
    # First pass: how many blocks each handle takes, so handles are known.
    def need(size):
        n = (size + block - 1) // block
        return 1 + n + (0 if n <= slots else (n + f - 1) // f)
    sizes = [len(b) for b in blobs_of(lambda i: 0)]
    heads, at = [], 1
    for s in sizes:
        heads.append(at)
        at += need(s)
    blobs = blobs_of(lambda i: heads[i])
    blocks = {}
    for h, data in zip(heads, blobs):
        n = (len(data) + block - 1) // block
        nums = list(range(h + 1, h + 1 + n))
        for k, b in enumerate(nums):
            blocks[b] = data[k * block:(k + 1) * block].ljust(block, b"\0")
        depth, top = 0, nums
        if n > slots:
            depth, first = 1, h + 1 + n
            top = []
            for k in range(0, n, f):
                blocks[first] = struct.pack("<%dI" % f, *(nums[k:k + f] + [0] * (f - len(nums[k:k + f]))))
                top.append(first)
                first += 1
        blocks[h] = (struct.pack("<IHH", len(data), depth, 0) +
                     struct.pack("<%dI" % slots, *(top + [0] * (slots - len(top)))))
    header = b"HPFS" + struct.pack("<7I", block, at, END, 0, 0, 8, heads[root])
    out = bytearray(header.ljust(block, b"\0"))
    for b in range(1, at):
        out += blocks[b]
    return bytes(out)


def pool(blobs_of, granule=16):
    """A POOL file with a stable-handle table (the root block) in front of
    the blobs: handle i + 1 of the table is blob i."""
    def total(size):
        return (size + 4 + granule - 1) // granule * granule
    sizes = [len(b) for b in blobs_of(lambda i: 0)]
    table_size = 4 * (len(sizes) + 1)
    offsets, at = [], 36
    at += total(table_size)
    for s in sizes:
        offsets.append(at)
        at += total(s)
    blobs = blobs_of(lambda i: i + 1)
    table = struct.pack("<I", 1) + b"".join(struct.pack("<I", o + 4) for o in offsets)
    body = bytearray()
    for data in [table] + blobs:
        body += (struct.pack("<I", len(data)) + data).ljust(total(len(data)), b"\0")
    header = b"POOL" + struct.pack("<8I", at, 1, len(blobs) + 1, 0, 36, 0, granule, 36 + 4)
    return header + bytes(body) + struct.pack("<II", at, END)


def damaged(data, offset, value):
    out = bytearray(data)
    out[offset:offset + 4] = struct.pack("<I", value)
    return bytes(out)


def main():
    h64 = hpfs(tree)
    h32 = hpfs(tree, block=32)
    p16 = pool(tree)
    for target in ("bfhp_open", "hpfs_lookup"):
        write(target, "tree64", h64)
        write(target, "tree32", h32)
        write(target, "bad_root_slot", damaged(h64, 64 + 8, 0x7777))
        write(target, "bad_depth", damaged(h64, 64 + 4, 6))
        write(target, "bad_free_list", damaged(damaged(h64, 16, 3), 20, 2))
    write("bfhp_open", "bad_block_size", damaged(h64, 4, 0))
    write("bfhp_open", "huge_count", damaged(h64, 8, 0x3FFFFFF))
    for target in ("pool_load", "hpfs_lookup"):
        write(target, "tree16", p16)
        write(target, "bad_table_entry", damaged(p16, len(p16) - 4, 5))
    write("pool_load", "granule_0", damaged(p16, 28, 0))
    write("pool_load", "table_outside", damaged(p16, 4, 0x100000))
    # A folder whose second entry claims a name past the folder's end.
    write("hpfs_lookup", "long_name", damaged(h64, 2 * 64 + 8 + 4 + 4, 0xFFFF0001))


if __name__ == "__main__":
    main()
