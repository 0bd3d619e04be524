#!/usr/bin/env python3
"""Writes the ini fixtures of the hashed-ini tests and the seed corpus of its
fuzz target.

handwritten.ini is the kind of file people type: mixed line ends, blank lines,
blanks and tabs around keys and values, comments everywhere, a line longer
than a line may be, and a last line without its end. handwritten.expected is
the same ini as the library writes it back, byte for byte.

Run from anywhere: python3 tests/data/hashini/make_fixtures.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "..", "fuzz", "corpus", "hashini")

# 1100 characters: the reader keeps 1023, loses the 1024th and reads the
# last 76 as a line of their own.
LONG_VALUE = "".join(chr(ord("a") + i % 26) for i in range(1100 - len("Text=")))
LONG_LINE = "Text=" + LONG_VALUE
assert len(LONG_LINE) == 1100
FIRST_PART = LONG_LINE[:1023]
SECOND_PART = LONG_LINE[1024:]
assert len(SECOND_PART) == 76 and "=" not in SECOND_PART and ";" not in SECOND_PART

HANDWRITTEN = (
    b"; preamble comment, lost on save\r\n"
    b"orphan=before any section\r\n"
    b"\r\n"
    b"[Main] ; the main section\r\n"
    b"  Title  =  My Game  ; shown in the caption\r\n"
    b"Volume=80\n"
    b"\tSpeed\t=\tfast\t\n"
    b"NoValue\r\n"
    b"; a comment line inside a section\r\n"
    b"   =dropped value ;comment with dropped value\r\n"
    b"=dropped too\r\n"
    b"\r\r\n\n"
    b"Volume=90\r\n"
    b"Path = C:\\Games\\Product\\ \r\n"
    b"[Empty]\r"
    b"[Long]\n" + LONG_LINE.encode() + b"\r\n"
    b"Key=value with = sign; c\r\n"
    b"[ Spaced Name ]\r\n"
    b"Colour = 255, 128, 0\r\n"
    b"Last=no line end"
)

EXPECTED = (
    b"[Main] ; the main section\r\n"
    b"Title=My Game ; shown in the caption\r\n"
    b"Volume=80\r\n"
    b"Speed=fast\r\n"
    b"NoValue=\r\n"
    b"; a comment line inside a section\r\n"
    b";comment with dropped value\r\n"
    b"Volume=90\r\n"
    b"Path=C:\\Games\\Product\\\r\n"
    b"\r\n"
    b"[Empty]\r\n"
    b"\r\n"
    b"[Long]\r\n" + FIRST_PART.encode() + b"\r\n" + SECOND_PART.encode() + b"=\r\n"
    b"Key=value with = sign ; c\r\n"
    b"\r\n"
    b"[ Spaced Name ]\r\n"
    b"Colour=255, 128, 0\r\n"
    b"Last=no line end\r\n"
    b"\r\n"
)

# Small inputs for the fuzz target, each aimed at one rule of the reader.
SEEDS = {
    "handwritten.ini": HANDWRITTEN,
    "empty.ini": b"",
    "header_last.ini": b"x=1\r\n[OnlyHeader]",
    "header_then_header.ini": b"[A]\n[B]",
    "comments.ini": b"[S] ;c\n;line\n k = v ; c2 \n=v;c3\n",
    "duplicates.ini": b"[S]\nk=1\nK=2\n[s]\nk=3\n",
    "lists.ini": b"[L]\nc=1,2,3\np=-4, 5\nr=0x10,2,3,4\nf=A,B\nid=Other\n[Other]\nID=7\n",
    "numbers.ini": b"[N]\na=0x1F\nb=0X1F\nc=-12abc\nd=+\ne=4294967295\n",
    "long_line.ini": b"[L]\n" + b"k=" + b"v" * 2000 + b"\n" + b"x" * 1023 + b"\n" + b"y" * 1024,
    "cr_only.ini": b"[A]\rk=1\r\r[B]\rk=2\r",
    "binary.ini": b"[A]\nk=\x00hidden\nv=\xff\xfe\n[\x80]\n",
}


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    write(os.path.join(HERE, "handwritten.ini"), HANDWRITTEN)
    write(os.path.join(HERE, "handwritten.expected"), EXPECTED)
    os.makedirs(CORPUS, exist_ok=True)
    for name, data in SEEDS.items():
        write(os.path.join(CORPUS, name), data)


if __name__ == "__main__":
    main()
