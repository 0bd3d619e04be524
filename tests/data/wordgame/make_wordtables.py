#!/usr/bin/env python3
"""Word tables of the game's word games, as the content ships them: a table
set definition ("words.ini") and the tab-separated source text of each
table, which the table set imports when a table is first opened.

  make_wordtables.py [OUTDIR [PREFIX]]

writes the files into the host folder OUTDIR (the folder "tables" beside
this script, which the tests copy to C:\\words of their sandbox); PREFIX
is that folder as the game names it ("C:\\words"), used for the paths
inside words.ini.

Tables:
  Pairs     word, then the texts of kinds 1 to 5 (words a partner of the
            row must not be); ParChooseWords
  TSWords   word, then marks: column 1 has five rows of positive weight
            and two of weight 0, column 2 four rows, column 3 eight rows of
            weights 1 to 8 and two of weight 0, column 4 four rows of
            positive weight and one of weight 0; TSChooseWords
  TSWeights the weight of each TSWords row (a WORD cell; only its low
            8 bits count, so 259 weighs 3)
  ThWords   word, weight (DWORD); ThChooseWords
  ThGroups  name, related words, group, partner row (99 is no row)
  Long      one word of 400 letters, one number; the natives' cut
"""
import os
import sys

PAIRS = [
    # word, any, rhyme, first, last, second
    ("cat", "", "", "", "", ""),
    ("hat", "", "cat", "", "", ""),
    ("bat", "", "", "", "", ""),
    ("mat", "", "", "", "", ""),
    ("dog", "", "", "", "", ""),
    ("log", "", "", "", "", ""),
    ("Fog", "", "", "", "", ""),
    ("sun", "", "", "", "", ""),
    ("run", "", "", "", "", ""),
    ("fun", "", "", "", "", ""),
    ("bun", "", "", "", "", ""),
    ("tree", "", "", "", "", ""),
    ("bee", "", "", "", "", ""),
    ("see", "", "", "", "", ""),
    ("fish", "", "", "", "", ""),
    ("dish", "", "", "", "", ""),
    ("wish", "", "dish", "", "", ""),
    ("car", "", "", "", "", ""),
    ("star", "", "", "", "", ""),
    ("jar", "", "", "", "", ""),
]

# word, marks of columns 1 to 4, weight
TS = [
    ("apple", "x", "", "", "", 3),
    ("ball", "x", "x", "x", "x", 1),
    ("cow", "x", "", "x", "", 2),
    ("duck", "x", "xx", "x", "x", 259),  # weighs 3
    ("egg", "box", "", "x", "", 4),      # any text with an x marks
    ("frog", "x", "", "", "", 0),
    ("goat", "x", "", "", "", 0),
    ("hen", "X", "x", "x", "x", 5),      # an upper-case X is no mark
    ("ink", "", "x", "x", "x", 6),
    ("jam", "", "", "x", "", 7),
    ("kite", "", "", "x", "", 8),
    ("lamp", "", "", "x", "", 0),
    ("moon", "", "", "x", "x", 256),     # weighs 0
]

THEME = [
    ("cat", 1, "mouse", 1, 1),
    ("mouse", 2, "cat cheese", 1, 0),
    ("dog", 3, "bone", 1, 3),
    ("bone", 4, "dog", 2, 2),
    ("cheese", 5, "mouse", 2, 99),
    ("milk", 6, "", 2, 6),
    ("cow", 7, "milk", 1, 5),
    ("ant", 0, "", 1, 0),
    ("bee", 8, "", 3, 9),
    ("hive", 9, "bee", 3, 8),
]


def write_table(outdir, name, rows):
    with open(os.path.join(outdir, name + ".txt"), "w", newline="", encoding="latin-1") as f:
        for row in rows:
            f.write("\t".join(str(c) for c in row) + "\r\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "tables")
    prefix = sys.argv[2] if len(sys.argv) > 2 else "C:\\words"
    os.makedirs(outdir, exist_ok=True)
    write_table(outdir, "pairs", PAIRS)
    write_table(outdir, "tswords", [row[:-1] for row in TS])
    write_table(outdir, "tsweights", [(weight,) for *_, weight in TS])
    write_table(outdir, "thwords", [(w, weight) for w, weight, *_ in THEME])
    write_table(outdir, "thgroups", [(w, rel, group, partner) for w, _, rel, group, partner in THEME])
    write_table(outdir, "long", [("w" * 400, 1234567)])

    defs = {
        "Pairs": ("pairs", "BSTR", "BSTR", {}),
        "TSWords": ("tswords", "BSTR", "BSTR", {}),
        "TSWeights": ("tsweights", "BSTR", "BSTR", {"0": "WORD"}),
        "ThWords": ("thwords", "BSTR", "BSTR", {"1": "DWORD"}),
        "ThGroups": ("thgroups", "BSTR", "BSTR", {"2": "BYTE", "3": "BYTE"}),
        "Long": ("long", "DWSTR", "DWSTR", {"1": "DWORD"}),
    }
    with open(os.path.join(outdir, "words.ini"), "w", newline="", encoding="latin-1") as f:
        for section, (stem, row, col, more) in defs.items():
            f.write(f"[{section}]\r\n")
            f.write(f"Media = {prefix}\\{stem}.dat\r\n")
            f.write(f"Descr = {prefix}\\{stem}.idx\r\n")
            f.write(f"Source = {prefix}\\{stem}.txt\r\n")
            f.write(f"RowTDT = {row}\r\n")
            f.write(f"DefColTDT = {col}\r\n")
            for k, v in more.items():
                f.write(f"{k} = {v}\r\n")
    # An ini table of the scripts: keys whose case matters to GetIni.
    with open(os.path.join(outdir, "game.ini"), "w", newline="", encoding="latin-1") as f:
        f.write("[Level]\r\nName = Forest\r\nname = lower\r\nSpeed = 3\r\n; a comment\r\n[Empty]\r\n")


if __name__ == "__main__":
    main()
