#!/usr/bin/env python3
"""Writes the seed corpus of the wordgame_tables fuzz target: four bytes
(seed, TSChooseWords columns, kind + 7 * level, ThChooseWords flags), then
the words table and, after a 0 byte, the weights and groups table, both as
tab-separated text.

    python3 fuzz/corpus/make_wordgame_seeds.py
"""
import seeds


def tsv(rows):
    return "".join("\t".join(str(c) for c in row) + "\r\n" for row in rows).encode("latin-1")


WORDS = [("cat hat dog log sun", "dog", "x", "x"), ("hat", 5, "x"), ("dog", 3, "", "x"), ("log", 2, "x", "x"),
         ("sun", 9, "x"), ("run", 1, "x", "x"), ("", 4, "x")]
GROUPS = [(3, "hat", 1, 1), (2, "cat", 1, 0), (1, "", 2, 99), (300, "dog", 2, 2), (-5, "", 1, 4), (7, "", 1, -1)]


def main():
    seeds.write("wordgame_tables", "rhymes", bytes([1, 3, 2 + 7 * 1, 3]) + tsv(WORDS) + b"\0" + tsv(GROUPS))
    seeds.write("wordgame_tables", "any_kind", bytes([9, 1, 1 + 7 * 5, 4]) + tsv(WORDS) + b"\0" + tsv(GROUPS))
    seeds.write("wordgame_tables", "no_groups", bytes([5, 2, 4 + 7 * 7, 0]) + tsv(WORDS))
    seeds.write("wordgame_tables", "empty", bytes([0, 0, 0, 0]))


if __name__ == "__main__":
    main()
