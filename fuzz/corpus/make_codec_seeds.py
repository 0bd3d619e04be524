#!/usr/bin/env python3
"""Writes the seed corpora of the lzss_decode and lzis_decode fuzz targets.

Each seed is: a byte choosing the mode (LZSS, index into the 15 modes) or the
level (LZIS), a byte choosing the destination's room (1 + 97 * n bytes), then
a stream. The streams come from the small encoders below, written apart from
the library's own, plus a few broken ones.

    python3 fuzz/corpus/make_codec_seeds.py
"""
import heapq

import seeds
MODES = [0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5]


class Bits:
    """Fields packed from the most significant bit of each byte down."""

    def __init__(self):
        self.out = bytearray()
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            if self.n % 8 == 0:
                self.out.append(0)
            if (value >> i) & 1:
                self.out[-1] |= 0x80 >> (self.n % 8)
            self.n += 1
        return self

    def data(self):
        return bytes(self.out)


def longest_match(data, p, window, max_len):
    best, dist = 0, 0
    for q in range(max(0, p - window), p):
        n = 0
        while n < max_len and p + n < len(data) and data[q + n] == data[p + n]:
            n += 1
        if n > best:
            best, dist = n, p - q
    return best, dist


def lzss(data, mode):
    w, l = mode >> 4, mode & 15
    bits = Bits()
    p = 0
    while p < len(data):
        n, d = longest_match(data, p, (1 << w) - 1, (1 << l) + 1) if p else (0, 0)
        if n >= 2:
            bits.put(0, 1).put((1 << w) - d, w).put(n - 2, l)
            p += n
        else:
            bits.put(0x100 | data[p], 9)
            p += 1
    return bits.data()


LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163,
            195, 227, 258, 259]
LEN_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
             3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769]
DIST_EXTRA = [0, 0, 0, 0] + [e for e in range(1, 14) for _ in (0, 1)]


def huffman_lengths(freq):
    used = [s for s, f in enumerate(freq) if f]
    lengths = [0] * len(freq)
    if not used:
        return lengths
    if len(used) == 1:
        used.append(0 if used[0] else 1)
    heap = [(freq[s] or 1, i, [s]) for i, s in enumerate(used)]
    heapq.heapify(heap)
    tick = len(heap)
    while len(heap) > 1:
        fa, _, a = heapq.heappop(heap)
        fb, _, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (fa + fb, tick, a + b))
        tick += 1
    return lengths


def canonical(lengths):
    codes, code = {}, 0
    for n in range(1, 32):
        for s, l in enumerate(lengths):
            if l == n:
                codes[s] = code
                code += 1
        code <<= 1
    return codes


def put_table(bits, lengths):
    top = max(lengths)
    t = 0 if top < 4 else 1 if top < 8 else 2 if top < 16 else 3
    bits.put(t, 2)
    for l in lengths:
        bits.put(l, t + 2)


def lzis(data):
    tokens = []
    p = 0
    while p < len(data):
        n, d = longest_match(data, p, 32768, 258)
        if n >= 3:
            k = max(i for i in range(29) if LEN_BASE[i] <= n)
            c = max(i for i in range(30) if DIST_BASE[i] <= d)
            e = d - DIST_BASE[c]
            tokens.append((256 + k, n - LEN_BASE[k], 2 * c + (e & 1), e >> 1))
            p += n
        else:
            tokens.append((data[p],))
            p += 1
    tokens.append((285,))
    lf, df = [0] * 286, [0] * 60
    for t in tokens:
        lf[t[0]] += 1
        if len(t) > 1:
            df[t[2]] += 1
    ll, dl = huffman_lengths(lf), huffman_lengths(df)
    lc, dc = canonical(ll), canonical(dl)
    bits = Bits()
    put_table(bits, ll)
    put_table(bits, dl)
    for t in tokens:
        bits.put(lc[t[0]], ll[t[0]])
        if len(t) > 1:
            k, c = t[0] - 256, t[2] // 2
            bits.put(t[1], LEN_EXTRA[k])
            bits.put(dc[t[2]], dl[t[2]])
            bits.put(t[3], max(DIST_EXTRA[c] - 1, 0))
    return bits.data()


TEXT = (b"The rabbit jumped across the garden. The little rabbit found a yellow carrot "
        b"behind the painted window, and the sleepy friend played under the basket.\n") * 3
PIXELS = bytes((x // 8) * 16 + (y % 4) for y in range(12) for x in range(48))
RUN = b"\x41" * 300
SAMPLES = {"text": TEXT, "pixels": PIXELS, "run": RUN, "byte": b"Z"}


def write(target, name, head, stream):
    seeds.write(target, name, bytes(head) + stream)


def main():
    room = 40  # 3881 bytes
    for i, (name, data) in enumerate(SAMPLES.items()):
        for mode in (MODES[i], MODES[5 + i], MODES[10 + i], MODES[14 - i]):
            write("lzss_decode", "%s_%02x" % (name, mode), [MODES.index(mode), room], lzss(data, mode))
    a1 = 0
    write("lzss_decode", "bad_before_start", [a1, room], Bits().put(0x141, 9).put(0, 1).put(1021, 10).put(1, 1).data())
    write("lzss_decode", "shortened", [MODES.index(0xC5), room], lzss(TEXT, 0xC5)[:-3] + b"\x00")
    write("lzss_decode", "bad_no_room", [MODES.index(0xC4), 0], lzss(TEXT, 0xC4))
    write("lzss_decode", "skips", [MODES.index(0xB2), room],
          Bits().put(0x141, 9).put(0, 1).put(0, 11).put(3, 2).put(0x142, 9).data())

    for level in range(3):
        for name, data in SAMPLES.items():
            write("lzis_decode", "%s_%d" % (name, level + 1), [level, room], lzis(data))
    good = lzis(TEXT)
    write("lzis_decode", "bad_appended", [0, room], good + b"\x00")
    write("lzis_decode", "bad_cut", [1, room], good[:-1])
    write("lzis_decode", "bad_no_room", [2, 1], good)
    over = Bits()
    put_table(over, [1 if s in (97, 98, 99, 285) else 0 for s in range(286)])
    put_table(over, [0] * 60)
    write("lzis_decode", "bad_overfull", [0, room], over.put(0, 1).put(3, 2).data())


if __name__ == "__main__":
    main()
