#!/usr/bin/env python3
"""Writes the pack-file and compressed-file fixtures in tests/data/pack/.

Written from the format descriptions alone, as a check independent of the
library's own reader and writer:

pack file (numbers little-endian):
    0   "ZEPSYS PackFile\\n" 0x1A 0x00      signature, 18 bytes
    18  14 reserved bytes
    32  u32 number of directory entries
    36  u32 directory size in bytes
    40  directory: per word, sorted by bytes (a word before its extensions):
        u8 length, u8 characters shared with the previous word, the rest of
        the word, u32 offset of the file's bytes in the pack, u32 size
    the files' bytes wherever the directory points

compressed file:
    "LZSS"/"LZIS", u32 plain size, u32 block size, u8 codec parameter,
    u8 reserved, u32 offset of each block's stored data, the stored data.
    A stored length equal to the block's plain length is a raw block; 0 is an
    empty block that reads as zeros.

Outputs:
    files/...        the files of game.pak as a folder tree (host names in
                     lower case), for comparing and for re-packing
    game.pak         those files: header, directory, then the bytes in
                     directory order, reserved bytes zero
    odd.pak          folder records, data out of order with gaps, a
                     reserved area that is not zero
    raw.lzs, raw.bin LZSS file with raw blocks and an empty block; its content
    raw.lzi, raw2.bin LZIS file with raw blocks; its content
    empty.lzs        an LZSS file of 0 plain bytes
    game.lzs         game.pak stored in an LZSS file of raw blocks
    mixed.lzs, mixed.lzi, mixed.bin
                     compressed, raw and empty blocks; the compressed ones
                     come from the small encoders of the codec fuzz seeds,
                     which are written apart from the library's

    python3 tests/data/make_pack.py
"""
import os
import shutil
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "tests", "data", "pack")
sys.path.insert(0, os.path.join(ROOT, "fuzz", "corpus"))
import make_codec_seeds as codecs  # noqa: E402
SIGNATURE = b"ZEPSYS PackFile\n\x1a\x00"


def noise(n, seed):
    """n bytes of a fixed pseudo-random sequence."""
    out, x = bytearray(), seed or 1
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def text(n):
    line = b"The little rabbit jumped across the painted garden.\r\n"
    return (line * (n // len(line) + 1))[:n]


GAME_FILES = {
    "a.bmp": noise(300, 1),
    "animals.txt": text(777),
    "anim/intro.ani": noise(20000, 2),
    "anim/x.ani": b"0123456789",
    "anim/y.ani": b"",
    "b.wav": noise(1000, 3),
    "readme.txt": text(4100),
    "snd/click.wav": noise(64, 4),
    "snd/loops/rain.wav": noise(500, 5),
}


def word_of(path):
    return path.upper().replace("/", "\\").encode("ascii")


def directory(words):
    """Front-coded word list; words is a sorted list of (word, offset, size)."""
    out, prev = bytearray(), b""
    for word, offset, size in words:
        shared = 0
        while shared < min(len(word), len(prev)) and word[shared] == prev[shared]:
            shared += 1
        out += bytes([len(word), shared]) + word[shared:] + struct.pack("<II", offset, size)
        prev = word
    return bytes(out)


def header(count, dir_size, reserved=b"\0" * 14):
    return SIGNATURE + reserved + struct.pack("<II", count, dir_size)


def game_pack():
    names = sorted(GAME_FILES, key=word_of)
    sizes = [len(GAME_FILES[n]) for n in names]
    # The directory's size does not depend on the offsets it holds.
    dir_size = len(directory([(word_of(n), 0, 0) for n in names]))
    offset, words, body = 40 + dir_size, [], b""
    for n, size in zip(names, sizes):
        words.append((word_of(n), offset, size))
        body += GAME_FILES[n]
        offset += size
    return header(len(names), dir_size) + directory(words) + body


def odd_pack():
    files = {
        b"DOCS\\": b"",
        b"DOCS\\A.TXT": b"alpha document",
        b"DOCS\\B.TXT": b"beta",
        b"EMPTY\\": b"",
        b"Z.BIN": noise(90, 9),
    }
    words = sorted(files)
    dir_size = len(directory([(w, 0, 0) for w in words]))
    # Bytes in reverse order, each behind a few bytes that belong to nobody.
    body, place = bytearray(), {}
    start = 40 + dir_size
    for w in reversed(words):
        body += b"\xEE" * 7
        place[w] = start + len(body)
        body += files[w]
    entries = [(w, place[w], len(files[w])) for w in words]
    return header(len(words), dir_size, b"reserved area!") + directory(entries) + bytes(body)


def compressed(sig, param, block, content, empty_blocks=(), encode=None):
    """A compressed file: blocks raw, or encoded where that is shorter, or
    empty (all zeros) where asked."""
    n = (len(content) - 1) // block + 1 if content else 1
    stored = []
    for i in range(n):
        piece = content[i * block:(i + 1) * block]
        if i in empty_blocks:
            assert piece == b"\0" * len(piece)
            piece = b""
        elif encode:
            packed = encode(piece)
            if len(packed) < len(piece):
                piece = packed
        stored.append(piece)
    offset, table = 14 + 4 * n, b""
    for piece in stored:
        table += struct.pack("<I", offset)
        offset += len(piece)
    head = sig + struct.pack("<II", len(content), block) + bytes([param, 0])
    return head + table + b"".join(stored)


def write(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    shutil.rmtree(os.path.join(HERE, "files"), ignore_errors=True)
    for name, data in GAME_FILES.items():
        write(os.path.join("files", name), data)
    game = game_pack()
    write("game.pak", game)
    write("odd.pak", odd_pack())

    plain = noise(4096, 6) + b"\0" * 4096 + noise(1808, 7)
    write("raw.bin", plain)
    write("raw.lzs", compressed(b"LZSS", 0xC4, 4096, plain, empty_blocks={1}))
    plain2 = text(3000)
    write("raw2.bin", plain2)
    write("raw.lzi", compressed(b"LZIS", 2, 1024, plain2))
    write("empty.lzs", compressed(b"LZSS", 0xB3, 4096, b""))
    write("game.lzs", compressed(b"LZSS", 0xC4, 8192, game))

    mixed = text(3000) + noise(2000, 8) + b"\0" * 1000 + text(1500)
    write("mixed.bin", mixed)
    write("mixed.lzs", compressed(b"LZSS", 0xB3, 1000, mixed, empty_blocks={5},
                                  encode=lambda b: codecs.lzss(b, 0xB3)))
    write("mixed.lzi", compressed(b"LZIS", 1, 1000, mixed, empty_blocks={5}, encode=codecs.lzis))


if __name__ == "__main__":
    main()
