#!/usr/bin/env python3
"""Writes the neural-net quantizer fixtures: small 24-bit pictures with the
palette a model of the quantizer (written here from its description, in
plain integer arithmetic) learns from them.

Each case file holds, little-endian: u16 width, u16 height, u32 colours n,
i32 cycles, u8 1 when a starting palette follows (n entries blue, green,
red, 0), the pixels (blue, green, red, top row first), then the expected
palette (n entries blue, green, red, 0).

    python3 tests/data/quantize/make_neural.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def shr(v, n):
    """Arithmetic shift right, as on signed 32-bit values."""
    return v >> n


def idiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def quantize(pixels, width, height, n, cycles, start=None):
    net = [[0, 0, 0] for _ in range(n)]
    freq = [65536 // n] * n
    bias = [0] * n
    for i in range(n):
        if start is None:
            net[i] = [(i * 4096) // n] * 3
        else:
            b, g, r, _ = start[i]
            net[i] = [r * 16, g * 16, b * 16]
    radius, rad, alpha = 2048, 32, 1024
    radpower = [((1024 - i * i) * 256 // 1024) * 1024 for i in range(32)]
    total = width * height
    delta = total // cycles
    step = next(p for p in (503, 499, 491, 487) if total % p)
    pos = 0

    def move(k, s, w, sh):
        for c in range(3):
            net[k][c] -= shr((net[k][c] - s[c]) * w, sh)

    for i in range(total):
        b, g, r = pixels[pos]
        pos += step
        while pos >= total:
            pos -= total
        s = (r * 16, g * 16, b * 16)
        best_d = best_bd = None
        best = best_b = 0
        for k in range(n):
            d = sum(abs(net[k][c] - s[c]) for c in range(3))
            bd = d - shr(bias[k], 12)
            if best_d is None or d < best_d:
                best_d, best = d, k
            if best_bd is None or bd < best_bd:
                best_bd, best_b = bd, k
            f = shr(freq[k], 10)
            freq[k] -= f
            bias[k] += f << 10
        freq[best] += 64
        bias[best] -= 65536
        j = best_b
        move(j, s, alpha, 10)
        if rad > 0:
            lo = j - rad
            if lo < 0:
                lo = -1
            hi = min(j + rad, n)
            a, bb, m = j + 1, j - 1, 1
            while a < hi or bb > lo:
                p = radpower[m]
                if a < hi:
                    move(a, s, p, 18)
                    a += 1
                if bb > lo:
                    move(bb, s, p, 18)
                    bb -= 1
                m += 1
        if (i + 1) % delta == 0:
            alpha -= alpha // 30
            radius -= radius // 30
            rad = radius >> 6
            if rad <= 1:
                rad = 0
            for k in range(rad):
                radpower[k] = idiv((rad * rad - k * k) * 256, rad * rad) * alpha
    return [(v[2] >> 4, v[1] >> 4, v[0] >> 4, 0) for v in net]


def picture(rng, width, height, kind):
    px = []
    for y in range(height):
        for x in range(width):
            if kind == "gradient":
                px.append((x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1), (x + y) * 7 & 255))
            else:
                base = rng.choice([(20, 40, 200), (220, 30, 30), (30, 200, 60), (250, 250, 240)])
                px.append(tuple(min(255, max(0, c + rng.randint(-12, 12))) for c in base))
    return px


def write(name, width, height, n, cycles, kind, with_start, seed):
    rng = random.Random(seed)
    px = picture(rng, width, height, kind)
    start = [(rng.randrange(256), rng.randrange(256), rng.randrange(256), 0) for _ in range(n)] if with_start else None
    pal = quantize(px, width, height, n, cycles, start)
    out = struct.pack("<HHIiB", width, height, n, cycles, 1 if start else 0)
    if start:
        out += b"".join(bytes(c) for c in start)
    out += b"".join(bytes(p) for p in px)
    out += b"".join(bytes(c) for c in pal)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def main():
    write("neural_gradient.bin", 23, 19, 16, 3, "gradient", False, 1)
    write("neural_blobs.bin", 31, 17, 8, 10, "blobs", False, 2)
    write("neural_start.bin", 20, 25, 5, 1, "blobs", True, 3)
    write("neural_256.bin", 40, 30, 256, 100, "gradient", False, 4)
    write("neural_one.bin", 9, 7, 1, 63, "gradient", False, 5)


if __name__ == "__main__":
    main()
