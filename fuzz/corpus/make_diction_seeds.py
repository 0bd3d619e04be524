#!/usr/bin/env python3
"""Writes the seed corpus of the diction_load fuzz target.

Each seed is: a byte whose low two bits give the user-data size (x 4 bytes)
and whose upper six bits give the word count (0: counted), a byte giving the
index step, then a front-coded word list like a pack file's directory.

    python3 fuzz/corpus/make_diction_seeds.py
"""
import struct

import seeds


def word_list(words, user_size):
    out, prev = bytearray(), b""
    for i, w in enumerate(sorted(words)):
        shared = 0
        while shared < min(len(w), len(prev)) and w[shared] == prev[shared]:
            shared += 1
        out += bytes([len(w), shared]) + w[shared:]
        out += struct.pack("<II", 40 + 100 * i, 100)[:user_size]
        prev = w
    return bytes(out)


def write(name, user_words, count, step, body):
    seeds.write("diction_load", name, bytes([(count << 2) | user_words, step]) + body)


def main():
    pack = [b"A.BMP", b"ANIM\\X.ANI", b"ANIM\\Y.ANI", b"B.WAV", b"SND\\CLICK.WAV", b"SND\\DOOR.WAV"]
    write("pack", 2, 0, 2, word_list(pack, 8))
    write("pack_counted", 2, len(pack), 3, word_list(pack, 8))
    many = [b"DIR%d\\FILE%03d.BMP" % (i % 5, i) for i in range(40)]
    write("many", 2, 40, 7, word_list(many, 8))
    write("no_user_data", 0, 0, 1, word_list([b"A", b"AB", b"ABC", b"B"], 0))
    write("empty", 1, 0, 1, b"")
    write("bad_shared", 2, 0, 1, bytes([2, 0]) + b"AB" + bytes(8) + bytes([4, 3]) + b"D" + bytes(8))
    write("bad_cut", 2, 0, 1, word_list(pack, 8)[:-3])


if __name__ == "__main__":
    main()
