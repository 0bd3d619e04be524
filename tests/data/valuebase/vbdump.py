#!/usr/bin/env python3
"""Dumps the value base of a project file, read from the stored layouts
alone (no code of the game): the handle-block file ("HPFS"), the root block
with its name table ("HDIC") and the container blocks.

One line "names <count> next <next id>", then depth first from the root
container: for each container, one line per record in record order,
"<path>\\t<type and value>", then for each container record in record order
"<path>/\\trefs <count of the child>" and the child's own lines.

Values: "container", "long <n>", "str <hex of the text>", "point <x> <y>",
"rect <l> <t> <r> <b>", "script <hex of the source text> code=<handle>",
"other <type> <hex of the payload>".

Usage: vbdump.py <project file>
"""
import struct
import sys


class Pool:
    """The handles of an "HPFS" file."""

    def __init__(self, data):
        if data[:4] != b"HPFS":
            raise ValueError("not an HPFS file")
        self.data = data
        self.block, self.count = struct.unpack_from("<II", data, 4)
        self.root = struct.unpack_from("<I", data, 28)[0]
        self.words = self.block // 4

    def word(self, block, i):
        return struct.unpack_from("<I", self.data, block * self.block + 4 * i)[0]

    def read(self, handle):
        size = self.word(handle, 0)
        depth = struct.unpack_from("<H", self.data, handle * self.block + 4)[0]
        out = bytearray()
        n = 0
        while len(out) < size:
            # Data block n, written in base F with depth + 1 digits, is reached
            # from head word p0 + 2 through index words p1..pd.
            digits, rest = [], n
            for _ in range(depth):
                digits.append(rest % self.words)
                rest //= self.words
            b = self.word(handle, rest + 2)
            for d in reversed(digits):
                b = self.word(b, d)
            out += self.data[b * self.block:(b + 1) * self.block]
            n += 1
        return bytes(out[:size])


def text(b):
    return b[:b.index(0)]


def main():
    with open(sys.argv[1], "rb") as f:
        pool = Pool(f.read())
    root = pool.read(pool.root)
    root_container, next_id = struct.unpack_from("<II", root, 0)
    sig, head, entry, count = struct.unpack_from("<4sIII", root, 8)
    assert sig == b"HDIC" and entry == 74, (sig, entry)
    names = {}
    for i in range(count):
        e = 8 + 16 + i * entry
        name = text(root[e + 4:e + 68]).decode("latin-1")
        ident = struct.unpack_from("<I", root, e + 70)[0]
        names.setdefault(ident, name)
    out = ["names %d next %d" % (count, next_id)]

    def dump(handle, path):
        block = pool.read(handle)
        children = []
        at = 8
        while at < len(block):
            ident, size, kind = struct.unpack_from("<IHH", block, at)
            payload = block[at + 8:at + 4 + size]
            p = path + "/" + names[ident]
            if kind == 1:
                line = "container"
                children.append((p, struct.unpack_from("<I", payload)[0]))
            elif kind == 2:
                line = "long %d" % struct.unpack_from("<i", payload)[0]
            elif kind == 3:
                line = "str " + text(payload).hex()
            elif kind == 4:
                line = "point %d %d" % struct.unpack_from("<hh", payload)
            elif kind == 5:
                line = "rect %d %d %d %d" % struct.unpack_from("<hhhh", payload)
            elif kind == 0x22:
                source, code = struct.unpack_from("<II", payload)
                line = "script %s code=%d" % (text(pool.read(source)).hex(), code)
            else:
                line = "other %d %s" % (kind, payload.hex())
            out.append(p + "\t" + line)
            at += 4 + size
        for p, child in children:
            refs = struct.unpack_from("<I", pool.read(child), 4)[0]
            out.append(p + "/\trefs %d" % refs)
            dump(child, p)

    dump(root_container, "")
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
