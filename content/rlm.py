"""RLM animations as the game reads them, for the content scripts.

The file: "RLM\\0", width, height (16 bits each), the length in ms (32 bits),
16 bytes of 0, the palette (blue, green, red, 0 per entry), then each frame
in turn. A key frame is its record (duration, data size, offset and time of
the next key frame, 0 and 0 after the last) and its whole picture; a change
frame is its dirty rectangle (left, top, right, bottom; empty as 0, 0, -1,
-1), the colour not drawn, its duration and data size, and the picture with
every unchanged pixel in that colour. Rows are run-length coded: runs of 3
to 130 equal bytes as (n - 3, byte), the rest as literal stretches of up to
128 bytes, each after the byte 256 - length.
"""
import struct


def rle_row(row):
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        run = 1
        while i + run < n and run < 130 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out += bytes((run - 3, row[i]))
            i += run
            continue
        j = i + 1
        while j < n and j - i < 128 and not (j + 2 < n and row[j] == row[j + 1] == row[j + 2]):
            j += 1
        out.append(256 - (j - i))
        out += bytes(row[i:j])
        i = j
    return bytes(out)


def rle_image(px):
    return b"".join(rle_row(r) for r in px)


def rlm(frames, palette, w, h, transparent=0):
    """frames: (picture with rows .px, duration ms, key frame?) in order, the
    first a key frame. Returns the file and its key index (the key frames'
    records in order)."""
    assert frames[0][2]
    length = sum(d for _, d, _ in frames)
    body = bytearray(b"RLM\0" + struct.pack("<HHI", w, h, length) + bytes(16))
    body += b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    keys = []  # (offset of the key record, its start time)
    prev = None
    t = 0
    for cv, dur, key in frames:
        if key:
            data = rle_image(cv.px)
            keys.append((len(body), t))
            body += struct.pack("<IIII", dur, len(data), 0, 0) + data
        else:
            px = [[c if c != p else transparent for c, p in zip(row, prow)] for row, prow in zip(cv.px, prev.px)]
            changed = [(x, y) for y, row in enumerate(px) for x, c in enumerate(row) if c != transparent]
            if changed:
                xs, ys = [x for x, _ in changed], [y for _, y in changed]
                rect = (min(xs), min(ys), max(xs), max(ys))
            else:
                rect = (0, 0, -1, -1)
            data = rle_image(px)
            body += struct.pack("<hhhhIII", *rect, transparent, dur, len(data)) + data
        prev = cv
        t += dur
    # Each key record names the next key frame: its offset and start time.
    index = bytearray()
    for k, (off, _) in enumerate(keys):
        if k + 1 < len(keys):
            struct.pack_into("<II", body, off + 8, *keys[k + 1])
        index += body[off:off + 16]
    return bytes(body), bytes(index)
