#!/usr/bin/env python3
"""Reads an ini file with python's configparser, keeping the case of keys
(optionxform=str), and prints "section<TAB>key<TAB>value" per key, sorted,
for comparison with what the installer's ini text reads. Only the rules both
share are asked of it: '=' as the only delimiter, ';' comments on lines of
their own (a ';' later on a line is value text), no interpolation.

Usage: configparser_dump.py <ini file>
"""
import configparser
import sys


def main():
    cp = configparser.ConfigParser(
        delimiters=("=",),
        comment_prefixes=(";",),
        inline_comment_prefixes=None,
        strict=True,
        interpolation=None,
        empty_lines_in_values=False,
        default_section="\x00no default section",
    )
    cp.optionxform = str
    with open(sys.argv[1], encoding="latin-1", newline="") as f:
        cp.read_file(f)
    lines = []
    for section in cp.sections():
        for key, value in cp.items(section, raw=True):
            lines.append(f"{section}\t{key}\t{value}")
    sys.stdout.reconfigure(encoding="latin-1", newline="\n")
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))


if __name__ == "__main__":
    main()
