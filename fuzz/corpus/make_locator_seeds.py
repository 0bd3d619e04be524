#!/usr/bin/env python3
"""Writes the seed corpus of the rl_locator fuzz target: a type byte, then a
locator of each shape the parser knows.

    python3 fuzz/corpus/make_locator_seeds.py
"""
import seeds

LOCATORS = {
    "file_dir_part": (9, b"file:/dir/sub/x.bmp#2"),
    "file_host": (9, b"file://server/dir/sub/x.bmp#2"),
    "rooted": (10, b"/fonts/Big.aaf"),
    "relative": (9, b"pics/sub/a.bmp"),
    "drive": (7, b"C:\\Games\\Game.ini"),
    "image_params": (25 % 12, b"C:\\pics\\btn.bmp,3,2"),
    "empty_scheme": (8, b":x#"),
    "only_part": (1, b"#part"),
    "long": (9, b"/" + b"n" * 300),
}


def main():
    for name, (kind, text) in LOCATORS.items():
        seeds.write("rl_locator", name, bytes([kind]) + text)


if __name__ == "__main__":
    main()
