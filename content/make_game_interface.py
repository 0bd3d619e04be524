#!/usr/bin/env python3
"""Makes the game's own interface data under "Game Interface/".

The inventory window is a dialog built from the template
"/Game Interface/Inventory/Inventory.ini"; the game relies on its button
0x3001 (scroll back), any other button scrolling forward, and a close
button (0x10080). Item places start 110 pixels from the window's left edge,
15 from its top, one every 60 pixels, seven shown: the arrows sit left and
right of them, the close button at the left end. Over a place or a button
that answers a click the window shows the game's cursor "hand" (HandCursor),
as the rooms do. Everything here is our own; the pictures are 8-bit BMPs.

Inventory/panel.bmp    the window's face, 24 x 24: a 4-pixel rim round a
                       fill, stretched as a nine-piece frame
Inventory/back.bmp     the buttons: three 40 x 40 cells side by side
Inventory/forward.bmp  (normal, under the pointer, pressed); the corner
Inventory/close.bmp    pixel's colour is not drawn

Usage: make_game_interface.py [output folder]  (default: "Game Interface"
beside this script). Needs python3 only.
"""
import os
import sys

import make_tool_interface as tool
from make_tool_interface import bmp8

HERE = os.path.dirname(os.path.abspath(__file__))
# The tool's writer, into this folder.
tool.OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "Game Interface")
put = tool.put

# 0 the transparent key, then the panel's wood and the buttons' colours.
PAL = [(255, 0, 255), (0, 0, 0), (96, 56, 24), (150, 96, 48), (196, 140, 80), (255, 255, 255),
       (40, 120, 40), (80, 170, 80), (20, 80, 20), (160, 40, 40), (210, 80, 80), (110, 20, 20)]
KEY, BLACK, DARK, WOOD, LIGHT, WHITE = range(6)
GREEN = (6, 7, 8)  # normal, under the pointer, pressed
RED = (9, 10, 11)

CELL = 40
# The close button at the window's left end: at its right end it would lie
# under the rooms' bag, which opens the window, and the second click of a
# child's double click on the bag would close it again.
CLOSE_X = 8
PANEL = 24
RIM = 4


def panel_bmp():
    rows = []
    for y in range(PANEL):
        row = []
        for x in range(PANEL):
            edge = min(x, y, PANEL - 1 - x, PANEL - 1 - y)
            if edge == 0:
                row.append(BLACK)
            elif edge < RIM:
                row.append(LIGHT if x < PANEL - RIM and y < PANEL - RIM else DARK)
            else:
                row.append(WOOD)
        rows.append(row)
    return bmp8(rows, PAL)


def arrow(x, y, direction):
    """Whether (x, y) of a cell lies on the arrow (a triangle pointing left
    or right) or, for direction 0, on the cross."""
    cx = cy = (CELL - 1) / 2
    dx, dy = x - cx, y - cy
    if direction == 0:
        return abs(dy) <= 10 and (abs(dx - dy) <= 2.5 or abs(dx + dy) <= 2.5)
    u = dx * direction
    return -8 <= u <= 8 and abs(dy) <= (8 - u) * 0.9


def button_bmp(direction, colours):
    """Three cells of a round button with its sign; a pressed cell's sign
    sits one pixel lower right."""
    rows = [[KEY] * (CELL * 3) for _ in range(CELL)]
    r = CELL / 2 - 1
    for cell, face in enumerate(colours):
        shift = 1 if cell == 2 else 0
        for y in range(CELL):
            for x in range(CELL):
                d = ((x - (CELL - 1) / 2) ** 2 + (y - (CELL - 1) / 2) ** 2) ** 0.5
                if d > r:
                    continue
                c = BLACK if d > r - 1.5 else face
                if c == face and arrow(x - shift, y - shift, direction):
                    c = WHITE
                rows[y][cell * CELL + x] = c
    return bmp8(rows, PAL)


def button(name, ident, x, picture):
    return f"""[{name}]
Type=Button
Id={ident}
Image=/Game Interface/Inventory/{picture},0,0
ImageType=12131
RectWH={x}, 25, {CELL}, {CELL}
"""


def inventory_ini():
    return f"""; The inventory window of the game (made by content/make_game_interface.py).
; Items take the places from x = 110, y = 15 on, one every 60 pixels; the
; game's "hand" cursor shows over every place and button a click answers.
[Inventory]
Type=Dialog
Style=!HIDDEN
RectWH=0, 390, 640, 90
HandCursor=hand

[Inventory Objects]
Panel=
Back=
Forward=
Close=

[Panel]
Type=Frame
Image=/Game Interface/Inventory/panel.bmp
Dividers={RIM}, {PANEL - 2 * RIM}, {RIM}, {PANEL - 2 * RIM}
RectWH=0, 0, 640, 90
Style=INACTIVE

{button("Close", "0x10080", CLOSE_X, "close.bmp")}
{button("Back", "0x3001", 60, "back.bmp")}
{button("Forward", "0x3002", 540, "forward.bmp")}"""


def main():
    put("Inventory/panel.bmp", panel_bmp())
    put("Inventory/back.bmp", button_bmp(-1, GREEN))
    put("Inventory/forward.bmp", button_bmp(1, GREEN))
    put("Inventory/close.bmp", button_bmp(0, RED))
    put("Inventory/Inventory.ini", inventory_ini())


if __name__ == "__main__":
    main()
