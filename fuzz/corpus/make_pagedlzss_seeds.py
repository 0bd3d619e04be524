#!/usr/bin/env python3
"""Writes the seed corpus of the pagedlzss fuzz target: paged LZSS files with
one, several and no pages, another page size and codec, and one file for
each kind of header the open refuses.

The pages are coded by a small greedy LZSS coder here (literals and copies
of up to 17 bytes from at most 4,095 bytes back for mode 0xC4).

    python3 fuzz/corpus/make_pagedlzss_seeds.py
"""
import struct

from seeds import write


def encode(data, mode=0xC4):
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
    pages = [encode(contents[k:k + page], mode) for k in range(0, len(contents), page)]
    table, offset = [], 18 + 4 * cap
    for p in pages:
        table.append(offset)
        offset += len(p)
    table += [0] * (cap - len(table))
    return (b"LZSS" + struct.pack("<IIIBB", len(contents), page, cap, mode, 0)
            + struct.pack("<%dI" % cap, *table) + b"".join(pages))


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
    "bad_table_full": paged(b"x" * 10, page=4, cap=3),
    "bad_signature": b"LZSX" + small[4:],
    "bad_page_longer": small + b"\xff\xff\xff\xff",
}

for name, data in SEEDS.items():
    write("pagedlzss", name, data)
