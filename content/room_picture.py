#!/usr/bin/env python3
"""Turns any picture into a room picture for the game.

    room_picture.py IN OUT.bmp

IN is any picture ImageMagick reads (a PNG or JPEG from a paint program, a
photo); OUT.bmp becomes what a room's ImageName needs: 640 x 480 pixels
(IN is stretched to it), 8 bits with a palette of 256 colours. The game
shows the palette's first colour as white and its last as black whatever
the file says, so the picture's own colours (at most 254) take the places
between. Needs python3 and ImageMagick's convert.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_tool_interface import bmp8  # noqa: E402

WIDTH, HEIGHT = 640, 480


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: room_picture.py IN OUT.bmp")
    src, out = sys.argv[1:]
    raw = subprocess.run(["convert", src, "-resize", "%dx%d!" % (WIDTH, HEIGHT), "-alpha", "off",
                          "-colors", "254", "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
    if len(raw) != WIDTH * HEIGHT * 3:
        sys.exit("room_picture.py: %s did not read as a picture" % src)
    palette, index = [(255, 255, 255)], {}
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            at = (y * WIDTH + x) * 3
            colour = (raw[at], raw[at + 1], raw[at + 2])
            if colour not in index:
                if len(palette) == 255:
                    sys.exit("room_picture.py: more than 254 colours")
                index[colour] = len(palette)
                palette.append(colour)
            row.append(index[colour])
        rows.append(row)
    palette += [(0, 0, 0)] * (256 - len(palette))
    tmp = out + ".new~"
    with open(tmp, "wb") as f:
        f.write(bmp8(rows, palette))
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
