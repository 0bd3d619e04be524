#!/usr/bin/env python3
"""Writes the animation fixtures in tests/data/anim/.

An RLM writer of its own, made from the file layout alone (header, BMP-style
palette, key records linked by offset, delta records with their changed
rectangle and transparent index, RLE rows), fed with 8-bit frames that
ffmpeg renders from its test pattern. The RLE coder here is the reference
the program's encoder is compared with byte for byte.

Outputs:
    clip.rlm, clip.key   48x32, 12 frames of 100 ms, a key frame every 4
                         frames (key times 0, 400, 800); deltas code only the
                         changed pixels, others carry the transparent index
    clip_frames.raw      the 12 frames as ffmpeg gave them (48*32 bytes each)
    rows.bin             a table of rows and their codes: per case u16 width,
                         the row, u32 code size, the code

    python3 tests/data/anim/make_anim.py
"""
import os
import random
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
W, H, FRAMES, STEP, KEY_EVERY = 48, 32, 12, 100, 4


def rle_row(row):
    out = bytearray()
    lit = bytearray()

    def flush():
        if lit:
            out.append(256 - len(lit))
            out.extend(lit)
            lit.clear()

    x = 0
    while x < len(row):
        n = 1
        while x + n < len(row) and n < 130 and row[x + n] == row[x]:
            n += 1
        if n >= 3:
            flush()
            out.append(n - 3)
            out.append(row[x])
        else:
            for i in range(n):
                if len(lit) == 128:
                    flush()
                lit.append(row[x + i])
        x += n
    flush()
    return bytes(out)


def rle_image(pixels, width):
    return b"".join(rle_row(pixels[y:y + width]) for y in range(0, len(pixels), width))


def frames_from_ffmpeg():
    raw = subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc=size=%dx%d:rate=10" % (W, H), "-frames:v", str(FRAMES),
         "-pix_fmt", "pal8", "-f", "rawvideo", "-"],
        check=True, capture_output=True).stdout
    size = W * H + 1024
    assert len(raw) == size * FRAMES
    frames = [raw[i * size:i * size + W * H] for i in range(FRAMES)]
    palette = raw[W * H:W * H + 1024]
    for i in range(FRAMES):
        assert raw[i * size + W * H:(i + 1) * size] == palette, "palette changes between frames"
    # ffmpeg's entries are 32-bit ARGB words: in the file's byte order blue,
    # green, red, alpha; the file's fourth byte is reserved, so it is zeroed.
    pal = bytearray(palette)
    for i in range(256):
        pal[4 * i + 3] = 0
    return frames, bytes(pal)


def write_rlm(frames, palette):
    # The transparent index of the deltas must be a value no frame uses.
    used = set(b"".join(frames))
    TRANSPARENT = min(v for v in range(256) if v not in used)
    head = b"RLM\0" + struct.pack("<HHI", W, H, FRAMES * STEP) + b"\0" * 16
    body = bytearray(head + palette)
    keys = []  # (offset of the key record, its record)
    prev = None
    for i, f in enumerate(frames):
        if i % KEY_EVERY == 0:
            data = rle_image(f, W)
            keys.append(len(body))
            body += struct.pack("<IIII", STEP, len(data), 0, 0)  # patched below
            body += data
        else:
            changed = [j for j in range(W * H) if f[j] != prev[j]]
            xs = [j % W for j in changed] or [0]
            ys = [j // W for j in changed] or [0]
            if i % 2:
                px = bytes(f[j] if f[j] != prev[j] else TRANSPARENT for j in range(W * H))
                tr = TRANSPARENT
            else:
                px, tr = f, 0xFFFFFFFF
            data = rle_image(px, W)
            rect = (min(xs), min(ys), max(xs), max(ys)) if changed else (0, 0, -1, -1)
            body += struct.pack("<hhhhIII", *rect, tr, STEP, len(data))
            body += data
        prev = f
    index = bytearray()
    for k, off in enumerate(keys):
        nxt_off = keys[k + 1] if k + 1 < len(keys) else 0
        nxt_time = (k + 1) * KEY_EVERY * STEP if k + 1 < len(keys) else 0
        dur, size = struct.unpack_from("<II", body, off)
        rec = struct.pack("<IIII", dur, size, nxt_off, nxt_time)
        body[off:off + 16] = rec
        index += rec
    return bytes(body), bytes(index)


def row_table():
    rng = random.Random(5167)
    rows = []
    for n in (1, 2, 3, 4, 129, 130, 131, 132, 133, 260, 263):
        rows.append(bytes([7]) * n)  # runs around the limits
    for n in (1, 127, 128, 129, 256, 257):
        rows.append(bytes(i % 2 * 9 + i % 3 for i in range(n)))  # no run of 3
    rows.append(bytes([1, 2]) + bytes([5]) * 3 + bytes([6, 7]))
    rows.append(bytes([1, 1, 2, 2, 3, 3, 3, 4]))
    rows.append(bytes(range(127)) + bytes([9]) * 2 + bytes([8]) * 131)
    for _ in range(8):
        width = rng.randint(1, 700)
        row = bytearray()
        while len(row) < width:
            if rng.random() < 0.4:
                row += bytes([rng.randrange(4)]) * rng.randint(1, 140)
            else:
                row += bytes(rng.randrange(256) for _ in range(rng.randint(1, 150)))
        rows.append(bytes(row[:width]))
    out = bytearray()
    for r in rows:
        code = rle_row(r)
        out += struct.pack("<H", len(r)) + r + struct.pack("<I", len(code)) + code
    return bytes(out)


def main():
    frames, palette = frames_from_ffmpeg()
    rlm, index = write_rlm(frames, palette)
    for name, data in (("clip.rlm", rlm), ("clip.key", index), ("clip_frames.raw", b"".join(frames)),
                       ("rows.bin", row_table())):
        with open(os.path.join(HERE, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
