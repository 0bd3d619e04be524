#!/usr/bin/env python3
"""Reads a paged LZSS file on its own, without the library: checks the header
and the page table and decodes every page, then writes the contents.

The format: "LZSS", u32 size, u32 page size, u32 table capacity N, u8 codec
mode, u8 reserved, N u32 page offsets (0 = unused), then the pages back to
back. Page i holds the contents from i * page size on; a page's stored bytes
run to the next page's offset, the last page's to the end of the file.

The codec: bits are taken from the most significant bit of each byte down.
A token starts with one bit: 1 is a literal (the next 8 bits are the byte);
0 is a copy: W offset bits o, then L length bits l (W, L: the mode's high
and low nibble); it copies l + 2 bytes from 2**W - o bytes back (o = 0
skips l + 2 bytes, leaving zeros). Tokens start only before the last byte of
the stream.

Usage: lzss_pages.py <paged file> <output file>
Prints one line per page: "<index> <offset> <stored> <length>".

It also writes such files with a small coder of its own (greedy matches),
for fixtures made apart from the library:
       lzss_pages.py --pack <input> <paged file> [page size] [capacity]
"""
import struct
import sys


def decode(stream, mode, length):
    w, l = mode >> 4, mode & 15
    out = bytearray()
    bits = len(stream) * 8
    stop = (len(stream) - 1) * 8
    pos = 0

    def take(n):
        nonlocal pos
        if pos + n > bits:
            raise ValueError("token cut off at bit %d" % pos)
        v = 0
        for _ in range(n):
            v = (v << 1) | ((stream[pos >> 3] >> (7 - (pos & 7))) & 1)
            pos += 1
        return v

    while pos < stop:
        if take(1):
            out.append(take(8))
        else:
            o = take(w)
            n = take(l) + 2
            if o == 0:
                out.extend(b"\0" * n)
                continue
            dist = (1 << w) - o
            if dist > len(out):
                raise ValueError("copy from before the start")
            for _ in range(n):
                out.append(out[-dist])
        if len(out) > length:
            raise ValueError("page decodes past its length")
    if len(out) != length:
        raise ValueError("page decodes to %d bytes, not %d" % (len(out), length))
    return bytes(out)


def encode(data, mode=0xC4):
    """Literals and the longest copy found by a plain search, greedily."""
    w, l = mode >> 4, mode & 15
    window, longest = (1 << w) - 1, (1 << l) + 1
    bits = []

    def put(value, n):
        bits.extend((value >> (n - 1 - i)) & 1 for i in range(n))

    i = 0
    while i < len(data):
        best, dist = 0, 0
        for d in range(1, min(i, window) + 1):
            n = 0
            while n < longest and i + n < len(data) and data[i + n - d] == data[i + n]:
                n += 1
            if n > best:
                best, dist = n, d
        if best >= 2:
            put(0, 1)
            put((1 << w) - dist, w)
            put(best - 2, l)
            i += best
        else:
            put(1, 1)
            put(data[i], 8)
            i += 1
    bits.extend([0] * (-len(bits) % 8))
    return bytes(int("".join(map(str, bits[k:k + 8])), 2) for k in range(0, len(bits), 8))


def paged(contents, page=0x8000, cap=128, mode=0xC4):
    """A whole paged file; the table must have room for one more page."""
    pages = [encode(contents[k:k + page], mode) for k in range(0, len(contents), page)]
    if len(pages) >= cap:
        raise ValueError("%d pages need a table of more than %d entries" % (len(pages), cap))
    table, offset = [], 18 + 4 * cap
    for p in pages:
        table.append(offset)
        offset += len(p)
    table += [0] * (cap - len(table))
    return (b"LZSS" + struct.pack("<IIIBB", len(contents), page, cap, mode, 0)
            + struct.pack("<%dI" % cap, *table) + b"".join(pages))


def main():
    if sys.argv[1] == "--pack":
        page = int(sys.argv[4]) if len(sys.argv) > 4 else 0x8000
        cap = int(sys.argv[5]) if len(sys.argv) > 5 else 128
        contents = open(sys.argv[2], "rb").read()
        open(sys.argv[3], "wb").write(paged(contents, page, cap))
        return
    data = open(sys.argv[1], "rb").read()
    if data[:4] != b"LZSS":
        sys.exit("not a paged LZSS file")
    size, page, cap, mode, reserved = struct.unpack_from("<IIIBB", data, 4)
    if reserved != 0:
        sys.exit("reserved byte is %d" % reserved)
    table = struct.unpack_from("<%dI" % cap, data, 18)
    used = 0
    while used < cap and table[used]:
        used += 1
    if used >= cap:
        sys.exit("the table is full")
    start = 18 + 4 * cap
    if used and table[0] != start:
        sys.exit("first page at %d, not at the data start %d" % (table[0], start))
    contents = bytearray()
    for i in range(used):
        end = table[i + 1] if i + 1 < used else len(data)
        length = min(page, size - i * page)
        if length <= 0 or end <= table[i]:
            sys.exit("page %d is out of place" % i)
        contents += decode(data[table[i]:end], mode, length)
        print(i, table[i], end - table[i], length)
    if len(contents) != size:
        sys.exit("pages hold %d bytes, the header says %d" % (len(contents), size))
    open(sys.argv[2], "wb").write(contents)


if __name__ == "__main__":
    main()
