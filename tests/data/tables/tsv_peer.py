#!/usr/bin/env python3
"""Python's csv module as the peer of the table's delimited text.

  tsv_peer.py write PATH SEED   writes seeded rows of text cells as
                                tab-separated text (QUOTE_NONE, CR LF)
  tsv_peer.py read PATH         prints the rows csv reads, one repr a line
"""
import csv
import random
import sys


def rows(seed):
    rnd = random.Random(seed)
    alphabet = "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789.,;:!?'\"-_()/\\" + "\xe9\xfc\xdf"
    out = []
    for r in range(rnd.randint(40, 60)):
        n = rnd.randint(1, 9)
        row = []
        for c in range(n):
            # Empty cells inside a row keep their column; the last one never
            # is empty (a table row ends with its last cell).
            empty = c + 1 < n and rnd.random() < 0.15
            row.append("" if empty else "".join(rnd.choice(alphabet) for _ in range(rnd.randint(1, 300))))
        out.append(row)
    return out


def main():
    if sys.argv[1] == "write":
        with open(sys.argv[2], "w", newline="", encoding="latin-1") as f:
            w = csv.writer(f, delimiter="\t", quoting=csv.QUOTE_NONE, escapechar=None, quotechar=None,
                           lineterminator="\r\n")
            w.writerows(rows(int(sys.argv[3])))
    else:
        with open(sys.argv[2], newline="", encoding="latin-1") as f:
            for row in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
                print(repr(row))


if __name__ == "__main__":
    main()
