#!/usr/bin/env python3
"""Writes the DCT picture fixtures. The system has no writer for the format,
so this holds a test encoder written from the format's description, and a
model of the decoder's integer inverse transform.

    python3 tests/data/dct/make_dct.py            # the fixtures beside this file
    python3 tests/data/dct/make_dct.py picture W H SCALE out.dct out.rgb
                                                  # a bench picture and its pixels

Files written:
  idct.bin     cases of the inverse transform: per case 64 i16 coefficients
               (row-major) then the 64 i16 values the model gives
  *.dct        encoded pictures; *.rgb the pixels they were made from
               (bytes red, green, blue, top row first)
"""
import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
          30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

# The DC category codes (fixed), and the standard luminance AC code set.
DC_CODES = {3: '00', 0: '010', 1: '011', 2: '100', 4: '101', 5: '110', 6: '1110',
            7: '11110', 8: '111110', 9: '1111110', 10: '11111110'}
AC_COUNTS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_SYMBOLS = [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA]


def ac_codes():
    codes, code, i = {}, 0, 0
    for length, n in enumerate(AC_COUNTS, start=1):
        for _ in range(n):
            codes[AC_SYMBOLS[i]] = format(code, '0%db' % length)
            code += 1
            i += 1
        code <<= 1
    return codes


AC_CODES = ac_codes()
assert sorted(AC_SYMBOLS) == sorted([0x00, 0xF0] + [r << 4 | s for r in range(16) for s in range(1, 11)])


# ---- The decoder's inverse transform, integer model ---------------------------

def i16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def mul(v, k):
    """A product formed at 32 bits, shifted right arithmetically by 10."""
    return (v * k) >> 10


def pass_int(x):
    x0, x1, x2, x3, x4, x5, x6, x7 = x
    if not any(x[1:]):
        return [x0] * 8
    t10 = i16(x0 + x4)
    t11 = i16(x0 - x4)
    t13 = i16(x2 + x6)
    t12 = i16(mul(x2 - x6, 1448) - t13)
    e0, e3 = i16(t10 + t13), i16(t10 - t13)
    e1, e2 = i16(t11 + t12), i16(t11 - t12)
    z13, z10 = i16(x5 + x3), i16(x5 - x3)
    z11, z12 = i16(x1 + x7), i16(x1 - x7)
    o7 = i16(z11 + z13)
    z5 = i16(mul(z10 + z12, 1892))
    o6 = i16(mul(z10, -2676) + z5 - o7)
    o5 = i16(mul(z11 - z13, 1448) - o6)
    o4 = i16(mul(z12, 1108) - z5 + o5)
    return [i16(e0 + o7), i16(e1 + o6), i16(e2 + o5), i16(e3 - o4),
            i16(e3 + o4), i16(e2 - o5), i16(e1 - o6), i16(e0 - o7)]


def idct_int(block):
    b = list(block)
    for c in range(8):
        col = pass_int([b[r * 8 + c] for r in range(8)])
        for r in range(8):
            b[r * 8 + c] = col[r]
    for r in range(8):
        b[r * 8:r * 8 + 8] = pass_int(b[r * 8:r * 8 + 8])
    return b


# ---- The encoder ----------------------------------------------------------------

def pass_float(x):
    """The same transform in real numbers: the linear map the encoder inverts."""
    x0, x1, x2, x3, x4, x5, x6, x7 = x
    t10, t11, t13 = x0 + x4, x0 - x4, x2 + x6
    t12 = (x2 - x6) * 1448 / 1024 - t13
    e0, e3, e1, e2 = t10 + t13, t10 - t13, t11 + t12, t11 - t12
    z13, z10, z11, z12 = x5 + x3, x5 - x3, x1 + x7, x1 - x7
    o7 = z11 + z13
    z5 = (z10 + z12) * 1892 / 1024
    o6 = z10 * -2676 / 1024 + z5 - o7
    o5 = (z11 - z13) * 1448 / 1024 - o6
    o4 = z12 * 1108 / 1024 - z5 + o5
    return [e0 + o7, e1 + o6, e2 + o5, e3 - o4, e3 + o4, e2 - o5, e1 - o6, e0 - o7]


def invert(m):
    n = len(m)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(m)]
    for col in range(n):
        piv = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[piv] = a[piv], a[col]
        p = a[col][col]
        a[col] = [v / p for v in a[col]]
        for r in range(n):
            if r != col and a[r][col]:
                f = a[r][col]
                a[r] = [v - f * w for v, w in zip(a[r], a[col])]
    return [row[n:] for row in a]


# A (8 x 8): output row i of a pass from input j. Samples Y = A X A^T, so
# X = B Y B^T with B the inverse of A.
A = [[0.0] * 8 for _ in range(8)]
for j in range(8):
    col = pass_float([1.0 if k == j else 0.0 for k in range(8)])
    for i in range(8):
        A[i][j] = col[i]
B = invert(A)


def forward(samples):
    """Coefficients (row-major, rounded) whose inverse transform gives samples."""
    t = [[sum(B[i][k] * samples[k * 8 + j] for k in range(8)) for j in range(8)] for i in range(8)]
    out = [0] * 64
    for i in range(8):
        for j in range(8):
            v = sum(t[i][k] * B[j][k] for k in range(8))
            out[i * 8 + j] = max(-1023, min(1023, int(round(v))))
    return out


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, code):
        self.bits.append(code)

    def value(self, v):
        if v == 0:
            return 0, ''
        s = abs(v).bit_length()
        b = v if v > 0 else v + (1 << s) - 1
        return s, format(b, '0%db' % s)

    def bytes(self, pad_to_byte=False):
        s = ''.join(self.bits)
        s += '0' * (-len(s) % 8)
        return bytes(int(s[i:i + 8], 2) for i in range(0, len(s), 8))


def code_block(bits, coef):
    s, b = bits.value(coef[0])
    bits.put(DC_CODES[s] + b)
    run = 0
    last = max([k for k in range(1, 64) if coef[ZIGZAG[k]]], default=0)
    for k in range(1, last + 1):
        v = coef[ZIGZAG[k]]
        if v == 0:
            run += 1
            continue
        while run >= 16:
            bits.put(AC_CODES[0xF0])
            run -= 16
        s, b = bits.value(v)
        bits.put(AC_CODES[run << 4 | s] + b)
        run = 0
    bits.put(AC_CODES[0x00])


def encode(width, height, rgb, scale):
    """rgb: a list of (r, g, b) rows top first. Answers the file's bytes."""
    bits = Bits()
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            chans = []
            for ch in range(3):
                samples = []
                for r in range(8):
                    for c in range(8):
                        y, x = min(by + r, height - 1), min(bx + c, width - 1)
                        samples.append((rgb[y][x][ch] - 128) * 64 / scale)
                chans.append(forward(samples))
            red, green, blue = chans
            code_block(bits, red)
            code_block(bits, [i16(g - r) for g, r in zip(green, red)])
            code_block(bits, [i16(b - r) for b, r in zip(blue, red)])
    return b'DCT\0' + struct.pack('<HHH', width, height, scale) + bits.bytes()


def picture(width, height, seed):
    """Smooth gradients with a few hard edges: what a game's painted
    backgrounds look like at this size."""
    rnd = random.Random(seed)
    cx, cy, rad = rnd.uniform(0, width), rnd.uniform(0, height), min(width, height) / 3
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = 40 + 170 * x / max(1, width - 1)
            g = 60 + 150 * y / max(1, height - 1)
            b = 128 + 90 * math.sin(x / 5.0 + y / 7.0)
            if (x - cx) ** 2 + (y - cy) ** 2 < rad * rad:
                r, g, b = 230, 200 - 0.5 * x, 40
            row.append(tuple(max(0, min(255, int(v))) for v in (r, g, b)))
        rows.append(row)
    return rows


def raw(rgb):
    return bytes(v for row in rgb for px in row for v in px)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def main():
    if len(sys.argv) == 7 and sys.argv[1] == 'picture':
        w, h, scale = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
        rgb = picture(w, h, 7)
        with open(sys.argv[5], 'wb') as f:
            f.write(encode(w, h, rgb, scale))
        with open(sys.argv[6], 'wb') as f:
            f.write(raw(rgb))
        return

    rnd = random.Random(22)
    cases = []
    for n in range(96):
        block = [0] * 64
        kind = n % 4
        if kind == 0:    # a few small coefficients, as pictures have
            for _ in range(rnd.randint(1, 6)):
                block[rnd.randrange(64)] = rnd.randint(-60, 60)
        elif kind == 1:  # full blocks of coded-size values
            block = [rnd.randint(-1023, 1023) for _ in range(64)]
        elif kind == 2:  # values that overflow 16 bits on the way
            block = [rnd.choice([-32768, 32767, rnd.randint(-32768, 32767)]) for _ in range(64)]
        else:            # one column or row only, the shortcut's border
            for r in range(8):
                block[r * 8 + rnd.randrange(8)] = rnd.randint(-300, 300)
        cases.append(block)
    out = b''
    for block in cases:
        out += struct.pack('<64h', *block) + struct.pack('<64h', *idct_int(block))
    write('idct.bin', out)

    for name, (w, h, scale) in {'gradient': (24, 16, 64), 'odd': (13, 11, 64), 'coarse': (24, 16, 400)}.items():
        rgb = picture(w, h, len(name))
        write(name + '.dct', encode(w, h, rgb, scale))
        write(name + '.rgb', raw(rgb))

    # The fuzz target's seeds: the pictures above, and damaged ones.
    seeds = os.path.join(HERE, '..', '..', '..', 'fuzz', 'corpus', 'dct_read')
    os.makedirs(seeds, exist_ok=True)
    gradient = encode(24, 16, picture(24, 16, 8), 64)
    for name, data in {
            'gradient': gradient,
            'odd': encode(13, 11, picture(13, 11, 3), 64),
            'coarse': encode(24, 16, picture(24, 16, 6), 400),
            'cut': gradient[:40],
            'ones': b'DCT\0' + struct.pack('<HHH', 16, 9, 64) + b'\xff' * 20,
            'zeros': b'DCT\0' + struct.pack('<HHH', 9, 17, 5000) + b'\x00' * 3,
            'badscale': b'DCT\0' + struct.pack('<HHH', 8, 8, 15) + b'\x55' * 8,
            'short_header': b'DCT\0\x23\x18\x04'}.items():
        with open(os.path.join(seeds, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
