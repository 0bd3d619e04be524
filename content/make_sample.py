#!/usr/bin/env python3
"""Makes the sample game: its value base as ini text, its pictures and sounds.

The game is three rooms of a little house, plane views of the top view set
"World": the garden (where a key lies in the grass, an apple lies under the
tree and birds sing), the
hall (a red door that is locked) and the attic behind that door (a chest to
open). Doors and the ladder are hot spots that change rooms with a click
sound; the key is a sprite that goes into the inventory; the apple is
carried on the pointer and put down in the grass; taken out of the
inventory and put on the red door it unlocks it and stays in hand. The bag
in a corner of every room opens the inventory, and the "BYE" sign in the
corner above it ends the game (the credits play first). Each room saves the
game when it is entered,
and so does opening the door or the chest; a game that is loaded goes back
to the room it was saved in.

Written into the output folder (default: "build/sample" beside this script),
laid out as the installation holds them:

    sample.ini                       the value base's ini text (the project
                                     builder, hosttools/projbuild, compiles it)
    pics/garden.bmp, hall.bmp,       the rooms, 640 x 480
    attic.bmp
    pics/key.bmp, key_item.bmp,      the sprites and the inventory's picture
    apple.bmp,
    door_shut.bmp, door_open.bmp,
    chest_shut.bmp, chest_open.bmp
    sfx/click.wav, pickup.wav,       the sounds, 22050 Hz 16-bit mono
    door.wav, tada.wav, birds.wav
    sfx/locked.wav                   the locked door's rattle and voice
    sfx/teddy.wav, apples.wav,       the voices (VOICES below), spoken by
    treasure.wav                     espeak-ng
    SignIn/snd/siadaNNN.wav,         the sign-in's voices (make_signin.py's
    sfx/qdda001.wav, qdda002.wav,    VOICES)
    qdda011.wav
    Game Interface/Examine/Examine.ini, Game Interface/Fonts/kids.fnt
                                     the examine line and its font

Every picture is an 8-bit BMP with the one palette PALETTE below, index 0
the transparent key of the sprites. The letters are DejaVu Sans Bold,
rasterised by ImageMagick, drawn into the pictures and written as the
game's bitmap font.
The sign-in's screen, pointers and other sounds, and "silence.wav", are
content/make_signin.py's; the play rooms behind the tent in the garden
(their pictures, animation, sounds and word tables) content/make_scenes.py's.

Usage: make_sample.py [output folder]. Needs python3, ImageMagick's convert,
fonts-dejavu-core and espeak-ng.
"""
import array
import functools
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import wave

import make_scenes
import make_signin
from make_tool_interface import bmp8 as tool_bmp8
from make_tool_interface import font_of

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build", "sample")
W, H = 640, 480

# ---- palette -----------------------------------------------------------------------------

NAMED = [
    ("key", (255, 0, 255)), ("black", (0, 0, 0)), ("white", (255, 255, 255)),
    ("sky", (120, 190, 250)), ("sky2", (170, 215, 255)), ("cloud", (245, 248, 255)),
    ("sun", (255, 220, 40)), ("grass", (80, 180, 60)), ("grass2", (50, 140, 40)),
    ("leaf", (30, 120, 50)), ("trunk", (120, 80, 40)), ("wall", (240, 220, 170)),
    ("wall2", (220, 195, 140)), ("roof", (190, 60, 50)), ("wood", (170, 110, 60)),
    ("wood2", (130, 80, 40)), ("floor", (200, 150, 90)), ("red", (220, 40, 40)),
    ("darkred", (140, 20, 20)), ("yellow", (250, 230, 60)), ("gold", (230, 180, 30)),
    ("orange", (250, 150, 40)), ("pink", (250, 150, 190)), ("purple", (150, 90, 200)),
    ("blue", (50, 90, 200)), ("navy", (30, 40, 100)), ("grey", (150, 150, 150)),
    ("darkgrey", (80, 80, 80)), ("glass", (180, 230, 250)), ("night", (40, 50, 110)),
    ("star", (255, 250, 200)), ("beam", (150, 100, 60)), ("rug", (60, 140, 160)),
    ("flower", (240, 90, 120)), ("brown", (100, 60, 30)), ("bag", (170, 120, 70)),
]
C = {name: i for i, (name, _) in enumerate(NAMED)}
# The rest of the 256 entries: a grey ramp, so every picture has all 256.
PALETTE = [rgb for _, rgb in NAMED] + [(g, g, g) for g in
                                        (round(i * 255 / (255 - len(NAMED))) for i in range(256 - len(NAMED)))]
assert len(PALETTE) == 256


def bmp8(rows):
    """An 8-bit BMP of rows of palette indexes with the game's palette."""
    return tool_bmp8(rows, PALETTE)


def put(rel, data):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.replace("\n", "\r\n").encode("latin-1")
    tmp = path + ".new~"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# ---- drawing -----------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Filled, both corners included."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                row[x] = c

    def frame(self, x0, y0, x1, y1, c, t=2):
        self.rect(x0, y0, x1, y0 + t - 1, c)
        self.rect(x0, y1 - t + 1, x1, y1, c)
        self.rect(x0, y0, x0 + t - 1, y1, c)
        self.rect(x1 - t + 1, y0, x1, y1, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            for x in range(int(cx - rx), int(cx + rx) + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                    self.dot(x, y, c)

    def polygon(self, pts, c):
        """Filled by the even-odd rule over pixel centres."""
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(max(0, math.ceil(a - 0.5)), min(self.w, math.floor(b - 0.5) + 1)):
                    self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, t=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            self.rect(x - t // 2, y - t // 2, x + (t - 1) // 2, y + (t - 1) // 2, c)

    def text(self, x, y, s, c, scale=3, shadow=None):
        """The lettering with its capitals' top at y, 7 x scale pixels high."""
        if shadow is not None:
            self.text(x + max(1, scale // 2), y + max(1, scale // 2), s, shadow, scale)
        size = letter_size(scale)
        top = y - cap_top(size)
        for ch in s:
            w, rows = letter(ch, size)
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit:
                        self.dot(x + gx, top + gy, c)
            x += w

    def label(self, cx, y, s, c, scale=3, shadow=None):
        """Text centred on cx."""
        size = letter_size(scale)
        self.text(cx - sum(letter(ch, size)[0] for ch in s) // 2, y, s, c, scale, shadow)

    def bmp(self):
        return bmp8(self.px)


# The lettering: DejaVu Sans Bold, rasterised by ImageMagick. A text of
# scale s has capitals 7 x s pixels high.
LETTER_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
CAP_HEIGHT = 0.729  # of the font's size, for its capitals


INK = 0.55  # a pixel this dark or darker is ink, of white 1.0
LARGE = 56  # points: a size at which no part of a character touches another


@functools.lru_cache(maxsize=None)
def letters(size):
    """The characters 32 to 126 at the size in points: {character: (advance,
    rows of 0/1)}, every one the font's line high, its top the line's top.
    ImageMagick draws them all on one sheet in one run (a run for each
    character would load the font each time) and reports each one's
    advance and the line's ascent and height."""
    chars = [chr(c) for c in range(33, 127)]
    step = 2 * size
    args = ["convert", "-debug", "annotate", "-size", "%dx%d" % (step * len(chars), step), "xc:white",
            "-fill", "black", "-font", LETTER_FONT, "-pointsize", str(size)]
    for i, ch in enumerate(chars):
        # -annotate reads '\\' as an escape and '%' as a format.
        args += ["-annotate", "+%d+%d" % (i * step, size), {"\\": "\\\\", "%": "%%"}.get(ch, ch)]
    run = subprocess.run(args + ["-depth", "16", "pgm:-"], check=True, capture_output=True)
    # Each character's metrics may be reported more than once.
    found = re.findall(r"Metrics: text: (.*?); width: ([\d.]+); height: ([\d.]+); ascent: ([\d.]+);", run.stderr.decode())
    metrics = {text: m for text, *m in reversed(found)}
    assert all(ch in metrics for ch in chars), run.stderr[-500:]
    # A binary grey map: "P5", width, height, the top value, one blank,
    # then big-endian 16-bit values from the top row.
    head = re.match(rb"P5\s+(\d+)\s+(\d+)\s+65535\s", run.stdout)
    assert head, run.stdout[:20]
    w = int(head.group(1))
    grey = array.array("H", run.stdout[head.end():head.end() + 2 * w * step])
    if sys.byteorder == "little":
        grey.byteswap()
    grey = [v / 65535 for v in grey]
    out = {}
    for i, ch in enumerate(chars):
        advance, height, ascent = metrics[ch]
        advance, height, top = round(float(advance)), round(float(height)), size - round(float(ascent))
        cell = [grey[(top + y) * w + i * step:(top + y) * w + i * step + advance] for y in range(height)]
        out[ch] = (advance, cell)
    if size < LARGE:
        large = letters(LARGE)
        for ch in chars:
            advance, cell = out[ch]
            out[ch] = (advance, apart(cell, len(pieces(large[ch][1]))))
    else:
        out = {ch: (advance, [[int(v <= INK) for v in row] for row in cell]) for ch, (advance, cell) in out.items()}
    advance = out["i"][0]
    out[" "] = (advance, [[0] * advance for _ in range(len(out["i"][1]))])
    return out


def pieces(rows):
    """The ink of rows of 0/1 as its pieces, each a set of (x, y) of pixels
    that touch, also at a corner."""
    left = {(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v}
    out = []
    while left:
        todo = [left.pop()]
        piece = set(todo)
        while todo:
            x, y = todo.pop()
            for near in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if near in left:
                    left.discard(near)
                    piece.add(near)
                    todo.append(near)
        out.append(piece)
    return out


def apart(cell, parts):
    """A glyph's rows of 0/1 from its grey cell, its separate parts kept
    apart. At a small size the grey between the dot of "!" or "?" and its
    stroke is dark enough to be ink, and the two would read as one bar (an
    "l"): there only the ink that is darker is taken first, until the parts
    are as many as the character has when drawn large, and then every
    other pixel of ink that joins no two of them, darkest first."""
    ink = [[int(v <= INK) for v in row] for row in cell]
    if len(pieces(ink)) >= parts:
        return ink
    level = INK
    while level > 0.05 and len(pieces([[int(v <= level) for v in row] for row in cell])) < parts:
        level -= 0.05
    found = pieces([[int(v <= level) for v in row] for row in cell])
    if len(found) != parts:
        return ink
    owner = {p: n for n, piece in enumerate(found) for p in piece}
    rest = sorted(((v, x, y) for y, row in enumerate(cell) for x, v in enumerate(row) if level < v <= INK))
    grew = True
    while grew:
        grew = False
        for v, x, y in rest:
            if (x, y) in owner:
                continue
            near = {owner[(x + dx, y + dy)] for dx in (-1, 0, 1) for dy in (-1, 0, 1) if (x + dx, y + dy) in owner}
            if len(near) == 1:
                owner[(x, y)] = near.pop()
                grew = True
    return [[int((x, y) in owner) for x in range(len(row))] for y, row in enumerate(cell)]


def letter(ch, size):
    """One character at the size in points: (advance, rows of 0/1)."""
    return letters(size).get(ch) or letters(size)["?"]


def letter_size(scale):
    return round(7 * scale / CAP_HEIGHT)


@functools.lru_cache(maxsize=None)
def cap_top(size):
    """The row of a line where the capitals begin."""
    _, rows = letter("H", size)
    return next(y for y, r in enumerate(rows) if any(r))


def sky(cv, top, bottom, a, b):
    for y in range(top, bottom + 1):
        cv.rect(0, y, W - 1, y, a if (y // 6) % 5 else b)


def cloud(cv, x, y):
    for dx, dy, r in ((0, 0, 22), (25, -8, 26), (52, 0, 22), (26, 8, 24)):
        cv.ellipse(x + dx, y + dy, r, r * 0.7, C["cloud"])


def flower(cv, x, y, petal):
    cv.rect(x, y, x + 1, y + 18, C["leaf"])
    for a in range(5):
        cv.ellipse(x + 1 + 6 * math.cos(a * 1.2566), y + 6 * math.sin(a * 1.2566), 4, 4, petal)
    cv.ellipse(x + 1, y, 3, 3, C["yellow"])


def bye_sign(cv):
    """The sign that ends the game, hung from the top of the picture."""
    l, t, r, b = BYE_SIGN
    cv.rect(l + 12, 0, l + 15, t, C["wood2"])
    cv.rect(r - 15, 0, r - 12, t, C["wood2"])
    cv.rect(l, t, r, b, C["red"])
    cv.frame(l, t, r, b, C["wood2"], 4)
    cv.label((l + r) // 2, (t + b) // 2 - 8, "BYE", C["white"], 2, C["navy"])


def bag_icon(cv):
    """The bag that opens the inventory, in the bottom-right corner, and the
    sign that ends the game in the top-right one."""
    bye_sign(cv)
    cv.ellipse(596, 444, 32, 28, C["bag"])
    cv.rect(578, 410, 614, 420, C["wood2"])
    cv.ellipse(596, 404, 10, 7, C["wood2"])
    cv.ellipse(596, 404, 5, 3, C["bag"])
    cv.label(596, 438, "BAG", C["white"], 2)


# Hot spots and sprites: name -> rectangle (left, top, right, bottom), shared
# by the pictures and the value base. A child clicks again and again while
# a room changes, and the next room takes the clicks where the pointer
# stands: no door of a room lies where the door into it lay in the room
# before, so that clicks meant for one door never go through the next.
GARDEN_DOOR = (470, 230, 540, 350)
HALL_LEFT_DOOR = (40, 140, 150, 360)
HALL_RED_DOOR = (185, 130, 295, 360)
HALL_PICTURE = (450, 120, 590, 220)
ATTIC_LADDER = (428, 300, 558, 470)
KEY_POS = (200, 380, 259, 409)
CHEST_POS = (300, 280, 419, 379)
BAG = (564, 396, 628, 472)
BYE_SIGN = (562, 6, 630, 54)
TREE = (65, 110, 205, 330)
TEDDY = (70, 304, 130, 436)
APPLE_POS = (168, 338, 191, 361)
# Where the apple may be put down: the grass before the tree and the
# flowers, away from the tent, the house's path and the bag.
LAWN = (0, 320, 440, 440)


def garden():
    cv = Canvas(W, H, C["sky"])
    sky(cv, 0, 300, C["sky"], C["sky2"])
    cv.ellipse(80, 70, 42, 42, C["sun"])
    for a in range(12):
        t = a * math.pi / 6
        cv.line(round(80 + 50 * math.cos(t)), round(70 + 50 * math.sin(t)), round(80 + 68 * math.cos(t)),
                round(70 + 68 * math.sin(t)), C["sun"], 3)
    cloud(cv, 200, 60)
    cloud(cv, 330, 100)
    cv.rect(0, 300, W - 1, H - 1, C["grass"])
    for i in range(120):
        x = (i * 53) % W
        y = 310 + (i * 37) % 160
        cv.line(x, y, x + 3, y - 8, C["grass2"], 2)
    # The tree.
    cv.rect(120, 200, 150, 330, C["trunk"])
    cv.ellipse(135, 170, 70, 60, C["leaf"])
    cv.ellipse(100, 200, 40, 30, C["leaf"])
    cv.ellipse(175, 195, 40, 30, C["leaf"])
    for x, y in ((110, 150), (160, 170), (130, 205)):
        cv.ellipse(x, y, 6, 6, C["red"])
    # The house with its door.
    cv.rect(380, 170, 620, 350, C["wall"])
    cv.polygon([(360, 175), (500, 70), (640, 175)], C["roof"])
    cv.rect(400, 210, 450, 260, C["glass"])
    cv.frame(400, 210, 450, 260, C["wood2"], 3)
    cv.rect(424, 210, 426, 260, C["wood2"])
    cv.rect(560, 210, 605, 260, C["glass"])
    cv.frame(560, 210, 605, 260, C["wood2"], 3)
    l, t, r, b = GARDEN_DOOR
    cv.rect(l, t, r, b, C["wood"])
    cv.frame(l, t, r, b, C["wood2"], 4)
    cv.ellipse(r - 14, (t + b) // 2, 4, 4, C["gold"])
    cv.label((l + r) // 2, t - 26, "HOUSE", C["navy"], 2)
    # Flowers and the path.
    cv.polygon([(480, 350), (530, 350), (560, 480), (430, 480)], C["floor"])
    for i, x in enumerate(range(20, 380, 34)):
        flower(cv, x, 430 - (i % 3) * 14, C["flower"] if i % 2 else C["purple"])
    cv.label(W // 2, 14, "THE GARDEN", C["white"], 4, C["navy"])
    bag_icon(cv)
    return cv


def hall():
    cv = Canvas(W, H, C["wall"])
    for x in range(0, W, 40):
        cv.rect(x, 0, x + 19, 379, C["wall2"])
    cv.rect(0, 380, W - 1, H - 1, C["floor"])
    for y in range(380, H, 20):
        cv.rect(0, y, W - 1, y + 1, C["wood2"])
    cv.ellipse(320, 430, 130, 30, C["rug"])
    cv.ellipse(320, 430, 100, 20, C["yellow"])
    # The door back to the garden: open, the garden shows through.
    l, t, r, b = HALL_LEFT_DOOR
    cv.rect(l, t, r, b, C["sky"])
    cv.rect(l, t + 140, r, b, C["grass"])
    cv.ellipse(l + 40, t + 40, 16, 16, C["sun"])
    cv.frame(l - 6, t - 6, r + 6, b, C["wood2"], 6)
    cv.label((l + r) // 2, t - 36, "GARDEN", C["navy"], 2)
    # A picture on the wall.
    l, t, r, b = HALL_PICTURE
    cv.rect(l, t, r, b, C["wood2"])
    cv.rect(l + 8, t + 8, r - 8, b - 8, C["sky2"])
    cv.polygon([(l + 8, b - 8), (l + 50, t + 30), (l + 90, b - 8)], C["grass2"])
    cv.polygon([(l + 60, b - 8), (l + 100, t + 45), (r - 8, b - 8)], C["leaf"])
    cv.ellipse(l + 110, t + 30, 10, 10, C["sun"])
    # The red door's frame and sign (the door itself is a sprite).
    l, t, r, b = HALL_RED_DOOR
    cv.frame(l - 8, t - 8, r + 8, b, C["wood2"], 8)
    cv.rect(l, t, r, b, C["black"])
    cv.label((l + r) // 2, t - 38, "ATTIC", C["darkred"], 2)
    cv.label(W // 2, 14, "THE HALL", C["white"], 4, C["navy"])
    bag_icon(cv)
    return cv


def attic():
    cv = Canvas(W, H, C["wood"])
    cv.polygon([(0, 0), (W, 0), (W, 120), (320, 40), (0, 120)], C["beam"])
    for x in range(0, W, 80):
        cv.rect(x, 40, x + 12, 380, C["wood2"])
    cv.rect(0, 380, W - 1, H - 1, C["floor"])
    # The round window with the night sky.
    cv.ellipse(480, 170, 70, 70, C["wood2"])
    cv.ellipse(480, 170, 60, 60, C["night"])
    for x, y in ((455, 140), (500, 150), (470, 200), (515, 195), (445, 175)):
        cv.ellipse(x, y, 3, 3, C["star"])
    cv.ellipse(505, 135, 12, 12, C["star"])
    cv.ellipse(511, 131, 10, 10, C["night"])
    cv.rect(410, 168, 550, 172, C["wood2"])
    cv.rect(478, 100, 482, 240, C["wood2"])
    # The ladder down and its hole.
    l, t, r, b = ATTIC_LADDER
    cv.rect(l, t + 60, r, b, C["black"])
    cv.rect(l + 25, t, l + 35, b, C["wood2"])
    cv.rect(r - 35, t, r - 25, b, C["wood2"])
    for y in range(t + 15, b, 30):
        cv.rect(l + 25, y, r - 25, y + 6, C["wood2"])
    cv.label((l + r) // 2, t - 26, "DOWN", C["white"], 2, C["black"])
    # A teddy in the corner.
    x = (TEDDY[0] + TEDDY[2]) // 2
    cv.ellipse(x, 400, 30, 36, C["brown"])
    cv.ellipse(x, 345, 24, 22, C["brown"])
    cv.ellipse(x - 18, 326, 9, 9, C["brown"])
    cv.ellipse(x + 18, 326, 9, 9, C["brown"])
    cv.ellipse(x - 8, 342, 3, 3, C["black"])
    cv.ellipse(x + 8, 342, 3, 3, C["black"])
    cv.ellipse(x, 352, 5, 3, C["black"])
    cv.label(W // 2, 14, "THE ATTIC", C["white"], 4, C["navy"])
    bag_icon(cv)
    return cv


def sprite(w, h, draw):
    cv = Canvas(w, h, C["key"])
    draw(cv)
    return cv


def draw_key(cv, scale=1.0):
    s = scale
    cv.ellipse(12 * s, 15 * s, 11 * s, 11 * s, C["gold"])
    cv.ellipse(12 * s, 15 * s, 5 * s, 5 * s, C["key"])
    cv.rect(round(22 * s), round(12 * s), round(56 * s), round(18 * s), C["gold"])
    cv.rect(round(44 * s), round(18 * s), round(48 * s), round(26 * s), C["gold"])
    cv.rect(round(52 * s), round(18 * s), round(56 * s), round(24 * s), C["gold"])


def draw_apple(cv):
    cv.ellipse(11.5, 13.5, 11, 10, C["red"])
    cv.rect(11, 0, 12, 5, C["trunk"])
    cv.ellipse(17, 3, 4, 2, C["leaf"])


def door(open_):
    l, t, r, b = HALL_RED_DOOR
    w, h = r - l + 1, b - t + 1

    def draw(cv):
        if open_:
            cv.rect(0, 0, w - 1, h - 1, C["night"])
            cv.rect(10, 40, w - 10, h - 1, C["wood2"])
            for y in range(50, h, 30):
                cv.rect(10, y, w - 10, y + 5, C["wood"])
            cv.polygon([(0, 0), (26, 14), (26, h - 14), (0, h - 1)], C["red"])
        else:
            cv.rect(0, 0, w - 1, h - 1, C["red"])
            cv.frame(0, 0, w - 1, h - 1, C["darkred"], 4)
            cv.frame(14, 14, w - 15, h // 2 - 8, C["darkred"], 3)
            cv.frame(14, h // 2 + 8, w - 15, h - 15, C["darkred"], 3)
            cv.rect(w - 28, h // 2 - 14, w - 14, h // 2 + 14, C["gold"])
            cv.ellipse(w - 21, h // 2 - 2, 3, 3, C["black"])
            cv.rect(w - 22, h // 2, w - 20, h // 2 + 8, C["black"])
    return sprite(w, h, draw)


def chest(open_):
    """The chest: painted red with gold bands and a black edge, so that it
    stands out from the attic's wooden wall it stands against."""
    l, t, r, b = CHEST_POS
    w, h = r - l + 1, b - t + 1
    bands = (18, w - 26)

    def draw(cv):
        if open_:
            cv.polygon([(0, 30), (w - 1, 30), (w - 10, 0), (10, 0)], C["black"])
            cv.polygon([(3, 28), (w - 4, 28), (w - 12, 3), (12, 3)], C["darkred"])
            for x in bands:
                cv.polygon([(x - 2, 28), (x + 6, 28), (x + 6, 3), (x + 1, 3)], C["gold"])
            cv.rect(6, 30, w - 7, 50, C["black"])
            for i, c in enumerate((C["gold"], C["yellow"], C["red"], C["blue"], C["gold"])):
                cv.ellipse(20 + i * 20, 36, 9, 9, c)
        else:
            cv.ellipse(w // 2, 46, w // 2 - 1, 31, C["black"])
            cv.ellipse(w // 2, 46, w // 2 - 4, 28, C["red"])
            for x in bands:  # over the lid, inside its edge
                for y in range(18, 46):
                    for dx in range(8):
                        if cv.px[y][x + dx] == C["red"]:
                            cv.px[y][x + dx] = C["gold"]
        cv.rect(0, 45, w - 1, h - 1, C["black"])
        cv.rect(3, 48, w - 4, h - 4, C["red"])
        cv.rect(3, 48, w - 4, 53, C["darkred"])
        for x in bands:
            cv.rect(x, 45, x + 7, h - 4, C["gold"])
        cv.rect(w // 2 - 9, 42, w // 2 + 9, 66, C["black"])
        cv.rect(w // 2 - 7, 44, w // 2 + 7, 64, C["gold"])
        cv.ellipse(w // 2, 52, 2.5, 2.5, C["black"])
        cv.rect(w // 2 - 1, 52, w // 2 + 1, 59, C["black"])
    return sprite(w, h, draw)


# ---- pointers ----------------------------------------------------------------------------

# The game shows a named pointer with its middle under the mouse, so each
# is drawn with its tip in the middle of a picture twice its size.
POINTER = 88
# The pointers are drawn over every room, and rooms made from any picture
# have palettes of their own but for its two ends, which the game shows as
# white and black in every room: the pointers are drawn in those two alone,
# on a key colour of their own (the top-left pixel's, which is not drawn).
POINTER_WHITE, POINTER_KEY, POINTER_BLACK = 0, 1, 255
POINTER_PALETTE = [(255, 255, 255), NAMED[C["key"]][1]] + PALETTE[2:255] + [(0, 0, 0)]


def pointer_bmp(cv):
    return tool_bmp8(cv.px, POINTER_PALETTE)


def outlined(mask, fill, edge, t=2):
    """A picture of the mask's shape (a canvas, 1 inside) filled, with an
    edge t pixels wide, on the pointers' key colour."""
    cv = Canvas(mask.w, mask.h, POINTER_KEY)
    for y in range(mask.h):
        for x in range(mask.w):
            if not mask.px[y][x]:
                continue
            inner = all(0 <= x + dx < mask.w and 0 <= y + dy < mask.h and mask.px[y + dy][x + dx]
                        for dx in range(-t, t + 1) for dy in range(-t, t + 1))
            cv.px[y][x] = fill if inner else edge
    return cv


def pointer_arrow():
    """The pointer a child sees everywhere: a big white arrow."""
    mask = Canvas(POINTER, POINTER, 0)
    m = POINTER // 2
    mask.polygon([(m + x * 1.25, m + y * 1.25) for x, y in
                  ((0, 0), (0, 30), (7, 24), (13, 36), (19, 33), (13, 22), (22, 22))], 1)
    return outlined(mask, POINTER_WHITE, POINTER_BLACK)


def pointer_hand():
    """The pointer over what can be clicked: a white hand, its finger
    pointing up at the spot."""
    mask = Canvas(POINTER, POINTER, 0)
    m = POINTER // 2
    mask.rect(m - 3, m, m + 5, m + 22, 1)           # the finger
    mask.ellipse(m + 1, m + 3, 4.5, 4, 1)
    for i, top in enumerate((m + 14, m + 16, m + 18)):  # the other fingers
        x = m + 6 + 7 * i
        mask.rect(x, top, x + 7, m + 26, 1)
        mask.ellipse(x + 3.5, top + 1, 4, 3.5, 1)
    mask.polygon([(m - 3, m + 24), (m - 13, m + 17), (m - 16, m + 21), (m - 5, m + 34)], 1)  # the thumb
    mask.rect(m - 5, m + 24, m + 27, m + 36, 1)     # the palm
    mask.ellipse(m + 11, m + 36, 16, 6, 1)
    cv = outlined(mask, POINTER_WHITE, POINTER_BLACK)
    for i in range(3):  # lines between the fingers
        x = m + 5 + 7 * i
        cv.rect(x, m + 20 + 2 * i, x, m + 26, POINTER_BLACK)
    return cv


# ---- font --------------------------------------------------------------------------------

def font_file():
    """The game's bitmap font: the lettering at 14 points."""
    return font_of({ord(ch): g for ch, g in letters(14).items()}, b"Sample game font, DejaVu Bold 14")


EXAMINE_INI = """; The examine line of the sample game: one text (id 0x10000) at the bottom,
; over the view. The window is transparent, so a shorter or an empty text
; has the view painted again where the longer one stood.
[Examine]
Type=Dialog
Style=!HIDDEN,TRANSPARENT
RectWH=0, 440, 640, 30

[Examine Params]
Font=/Game Interface/Fonts/kids.fnt

[Examine Objects]
Line=

[Line]
Type=Text
Id=0x10000
Font=%Font%
RectWH=10, 4, 540, 22
BufSize=128
TextColor=255, 255, 255
Style=INACTIVE
"""

# ---- sounds ------------------------------------------------------------------------------

RATE = 22050


def wav(samples):
    """22050 Hz, 16-bit, mono."""
    import io
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s)))) for s in samples))
    return buf.getvalue()


def tone(freqs, ms, vol=0.5, decay=4.0):
    """Notes one after another, each ms long, fading out."""
    out = []
    n = RATE * ms // 1000
    for f in freqs:
        for i in range(n):
            t = i / RATE
            env = math.exp(-decay * i / n) * min(1.0, i / 80)
            out.append(32767 * vol * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t)))
    return out


def click():
    rnd = random.Random(1)
    n = RATE * 40 // 1000
    return [20000 * math.exp(-12 * i / n) * (rnd.random() * 2 - 1) for i in range(n)]


def creak():
    n = RATE * 600 // 1000
    return [12000 * math.sin(2 * math.pi * (180 + 120 * math.sin(i / 900)) * i / RATE) * math.exp(-2 * i / n)
            for i in range(n)]


def birds():
    out = []
    rnd = random.Random(7)
    for _ in range(6):
        f0 = rnd.uniform(2500, 3500)
        n = RATE * 120 // 1000
        out += [9000 * math.sin(2 * math.pi * (f0 + 800 * math.sin(i / 120)) * i / RATE) * math.sin(math.pi * i / n)
                for i in range(n)]
        out += [0] * (RATE * rnd.randint(150, 400) // 1000)
    return out


def voice(text):
    return wav(voice_samples(text))


def voice_samples(text):
    """A child's voice saying the text: espeak-ng's English, made when the
    content is built, 22050 Hz samples."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "voice.wav")
        try:
            subprocess.run(["espeak-ng", "-v", "en-us", "-s", "120", "-p", "70", "-w", out, text], check=True,
                           capture_output=True)
        except FileNotFoundError:
            sys.exit("make_sample.py: espeak-ng is needed for the voices (Debian package espeak-ng)")
        with wave.open(out) as w:
            assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 1, 2), out
            frames = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(frames) // 2), frames))


# What the voices say, by file.
VOICES = {
    "sfx/teddy.wav": "Hello! I am Teddy. Give me a hug!",
    "sfx/apples.wav": "Look! Red apples on the tree.",
    "sfx/treasure.wav": "Gold and jewels! What a treasure!",
}
LOCKED = "The red door is locked."


def main():
    # The rooms and what lies in them.
    put("pics/garden.bmp", garden().bmp())
    put("pics/hall.bmp", hall().bmp())
    put("pics/attic.bmp", attic().bmp())
    kl, kt, kr, kb = KEY_POS
    put("pics/key.bmp", sprite(kr - kl + 1, kb - kt + 1, draw_key).bmp())
    put("pics/key_item.bmp", sprite(50, 50, lambda cv: draw_key_item(cv)).bmp())
    al, at, ar, ab = APPLE_POS
    put("pics/apple.bmp", sprite(ar - al + 1, ab - at + 1, draw_apple).bmp())
    put("pics/door_shut.bmp", door(False).bmp())
    put("pics/door_open.bmp", door(True).bmp())
    put("pics/chest_shut.bmp", chest(False).bmp())
    put("pics/chest_open.bmp", chest(True).bmp())
    put("Game Interface/Fonts/kids.fnt", font_file())
    put("Game Interface/Examine/Examine.ini", EXAMINE_INI)
    put("Game Interface/Cursors/arrow.bmp", pointer_bmp(pointer_arrow()))
    put("Game Interface/Cursors/hand.bmp", pointer_bmp(pointer_hand()))
    put("sfx/click.wav", wav(click()))
    put("sfx/pickup.wav", wav(tone([660, 880, 1320], 90)))
    put("sfx/door.wav", wav(creak()))
    # The door's rattle, then the voice.
    put("sfx/locked.wav", wav(tone([220, 196], 160, 0.6, 6) + voice_samples(LOCKED)))
    put("sfx/tada.wav", wav(tone([523, 659, 784, 1047], 150)))
    put("sfx/birds.wav", wav(birds()))
    for path, text in list(VOICES.items()) + list(make_signin.VOICES.items()):
        put(path, voice(text))
    make_scenes.write_files(sys.modules[__name__])
    put("sample.ini", value_base())


def draw_key_item(cv):
    cv.ellipse(24, 24, 23, 23, C["wood"])
    cv.ellipse(24, 24, 20, 20, C["wall"])
    cv.ellipse(14, 24, 7, 7, C["gold"])
    cv.ellipse(14, 24, 3, 3, C["wall"])
    cv.rect(20, 22, 40, 26, C["gold"])
    cv.rect(33, 26, 35, 31, C["gold"])
    cv.rect(38, 26, 40, 30, C["gold"])


# ---- the value base ----------------------------------------------------------------------

def rect(r):
    return "rect:%d, %d, %d, %d" % r


class Ini:
    """The value base's ini text: one section per container, scripts in
    sections of their own (their lines ".text", ';' written as \\s)."""

    def __init__(self):
        self.sections = {}

    def section(self, path):
        return self.sections.setdefault(path, [])

    def value(self, path, name, text):
        self.section(path).append((name, text))

    def container(self, path, name):
        self.value(path, name, "container")
        self.section(path + name + "/")
        return path + name + "/"

    def script(self, path, name, descr, source):
        """A script and its signature, "<name> Descr", beside it."""
        self.value(path, name + " Descr", "str:" + descr)
        self.value(path, name, "script")
        text = source.strip("\n") + "\n"
        lines = text.split("\n")[:-1]
        keys = [("Size", "12"), ("Type", "34"), ("TextSize", str(len(text.encode("latin-1")) + 1))]
        for i, line in enumerate(lines, 1):
            assert len(line) < 250, line
            keys.append((str(i), "." + line.replace("\\", "\\\\").replace(";", "\\s")))
        self.sections[path + name] = keys

    def text(self):
        out = ["; The sample game's value base (made by content/make_sample.py)."]
        for path, keys in self.sections.items():
            out.append("")
            out.append("[%s]" % path)
            out += ["%s=%s" % kv for kv in keys]
        return "\n".join(out) + "\n"


HOT_SPOT_EVENTS = ["OnLButtonDown", "OnLButtonUp", "OnLDoubleClick", "OnRButtonDown", "OnRButtonUp", "OnRDoubleClick"]
XY = "void, int x, int y"


def value_base():
    vb = Ini()
    for name in ("Templates", "World", "Globals", "Inventory"):
        vb.container("/", name)
    t = "/Templates/"
    # The kinds the game makes, with the signatures of their handlers.
    kinds = {
        "ViewSet": [("OnEntry", "void"), ("OnExit", "void"), ("OnNew", "void"), ("OnSave", "void"),
                    ("OnLoad", "void")],
        "PlaneView": [("OnEntry", "void"), ("OnExit", "void"), ("OnClick", "void, int x, int y, str name"),
                      ("OnMouseEnter", "void, int x, int y, str name"), ("OnMouseExit", "void, int x, int y, str name")],
        "HotSpot": [(e, XY) for e in HOT_SPOT_EVENTS] + [("OnMouseEnter", "void"), ("OnMouseExit", "void"),
                                                        ("OnCombine", "void, item SelectedItem")],
        "Sprite": [(e, XY) for e in HOT_SPOT_EVENTS] + [("OnMouseEnter", "void"), ("OnMouseExit", "void"),
                                                       ("OnCombine", "void, item SelectedItem")],
        "Sound": [("OnStart", "void"), ("OnMix", "void"), ("OnStop", "void")],
    }
    for kind, handlers in kinds.items():
        p = vb.container(t, kind)
        vb.value(p, "Type", "str:" + kind)
        for h, d in handlers:
            vb.value(p, h + " Descr", "str:" + d)

    def on_click(p, source):
        """A click's handler, run too for a click with an item in hand (which
        runs "OnCombine" alone), as the item means nothing there."""
        vb.script(p, "OnLButtonDown", XY, source)
        vb.script(p, "OnCombine", "void, item SelectedItem", source)

    # A door between rooms: its "Target" names the room it leads to.
    p = vb.container(t, "Door")
    vb.value(p, "Type", "str:HotSpot")
    vb.value(p, "Active", "long:1")
    vb.value(p, "Visible", "long:1")
    on_click(p, """
str To;
PlaySoundCh("/sfx/click.wav", 1);
if GetStr("Target", To) then GoToView(To, 0, 0);
""")
    def corner_spot(name, r, action):
        """A hot spot every room has, clicked with or without an item in hand.
        Its template is named apart from the rooms' own container: a view's
        own containers are looked at for templates before "/Templates/", so
        a "Bag" made from "Bag" would be its own template and no hot spot."""
        p = vb.container(t, name)
        vb.value(p, "Type", "str:HotSpot")
        vb.value(p, "Active", "long:1")
        vb.value(p, "Visible", "long:1")
        vb.value(p, "Pos", rect(r))
        on_click(p, '\nPlaySoundCh("/sfx/click.wav", 1);\n%s\n' % action)

    # The bag in the corner of every room opens the inventory; the "BYE"
    # sign above it ends the game where the player stands (the room saved
    # the game when it was entered, and so did every step since). The bag's
    # window opens over the bag: the room hears the pointer leave the bag,
    # and its "OnMouseExit" gives the arrow back.
    corner_spot("BagSpot", BAG, 'InvShow();')
    corner_spot("ByeSpot", BYE_SIGN, "QuitGame();")
    # An inventory item.
    p = vb.container(t, "Item")
    vb.value(p, "Type", "str:Inventory Item")
    for h in ("OnAdd", "OnRemove", "OnExamine"):
        vb.value(p, h + " Descr", "str:void")

    # What the game remembers: the room the player is in and what was done.
    g = "/Globals/"
    vb.value(g, "Room", "str:Garden")
    vb.value(g, "SavedRoom", "str:Garden")
    vb.value(g, "KeyTaken", "long:0")
    vb.value(g, "DoorOpen", "long:0")
    vb.value(g, "ChestOpen", "long:0")
    p = vb.container("/Inventory/", "Key")
    vb.value(p, "Template", "str:Item")
    vb.value(p, "Image", "str:/pics/key_item.bmp")
    vb.script(p, "OnAdd", "void", 'PlaySoundCh("/sfx/pickup.wav", 2);')
    vb.script(p, "OnExamine", "void", 'SetExamineText("A golden key. Which door does it open?", 3000);')

    w = "/World/"
    vb.value(w, "Template", "str:ViewSet")
    vb.script(w, "OnNew", "void", 'GoToView("Garden", 0, 0);')
    vb.script(w, "OnSave", "void", "SavedRoom = Room;")
    # Enter, Space and Escape skip what plays: the room knows what that is.
    vb.script(w, "OnNIS", "void", 'Exec("/Skip");')
    # A game saved right after the key was taken, before the bag showed it
    # coming in, has the key taken and not yet in the bag: it goes in now.
    vb.script(w, "OnLoad", "void", """
if IsNull(SavedRoom) then SavedRoom = "Garden";
if KeyTaken == 1 then if IsItemInInv(Key) == false then InvAdd(Key);
GoToView(SavedRoom, 0, 0);
""")

    def room(name, image, entry):
        p = vb.container(w, name)
        vb.value(p, "Template", "str:PlaneView")
        vb.value(p, "ImageName", "str:" + image)
        vb.script(p, "OnEntry", "void", 'Room = "%s";\nSetCursor("arrow");\n%sSaveGame();' % (name, entry))
        # The pointer a child sees: the arrow, and the hand over whatever
        # answers a click. (With an item in hand the item stays the pointer.)
        vb.script(p, "OnMouseEnter", "void, int x, int y, str name", 'SetCursor("hand");')
        vb.script(p, "OnMouseExit", "void, int x, int y, str name", 'SetCursor("arrow");')
        bag = vb.container(p, "Bag")
        vb.value(bag, "Template", "str:BagSpot")
        bye = vb.container(p, "Bye")
        vb.value(bye, "Template", "str:ByeSpot")
        return p

    def talk(view, name, r, text, sound):
        """A hot spot that answers a click with a line of text and a voice."""
        p = vb.container(view, name)
        vb.value(p, "Template", "str:Door")
        vb.value(p, "Pos", rect(r))
        vb.value(p, "ZOrder", "long:5")
        on_click(p, 'SetExamineText("%s", "%s");' % (text, sound))

    def door_to(view, name, r, target):
        p = vb.container(view, name)
        vb.value(p, "Template", "str:Door")
        vb.value(p, "Pos", rect(r))
        vb.value(p, "Target", "str:" + target)
        vb.value(p, "ZOrder", "long:10")

    def sprite_at(view, name, r, image):
        p = vb.container(view, name)
        vb.value(p, "Template", "str:Sprite")
        vb.value(p, "ImageName", "str:" + image)
        vb.value(p, "Pos", rect(r))
        vb.value(p, "TColor", "long:0")
        vb.value(p, "Active", "long:1")
        vb.value(p, "Visible", "long:1")
        vb.value(p, "ZOrder", "long:20")
        return p

    garden_ = room("Garden", "/pics/garden.bmp", 'if KeyTaken == 1 then SetObjVisible("KeyInGrass", false);\n')
    door_to(garden_, "HouseDoor", GARDEN_DOOR, "Hall")
    key = sprite_at(garden_, "KeyInGrass", KEY_POS, "/pics/key.bmp")
    vb.script(key, "OnLButtonDown", XY, """
KeyTaken = 1;
SetVisible(false);
InvAddVisual(Key);
SetCursor("arrow");
SaveGame();
""")
    # An apple fallen from the tree: a click picks it up, and it is carried
    # on the pointer in the hand's place; the next click puts it down, in
    # the grass where it is let go, anywhere else back under the tree.
    apple = sprite_at(garden_, "Apple", APPLE_POS, "/pics/apple.bmp")
    vb.value(apple, "Attach", "long:1")
    vb.script(apple, "OnLButtonDown", XY, 'PlaySoundCh("/sfx/pickup.wav", 2);')
    # The grass takes clicks of nothing (not active), only the apple. It
    # lies under the tree; z 2 and 3 are the bag's and BYE's, which take
    # the z values that follow the background's.
    lawn = vb.container(garden_, "Lawn")
    vb.value(lawn, "Template", "str:HotSpot")
    vb.value(lawn, "Pos", rect(LAWN))
    vb.value(lawn, "ZOrder", "long:4")
    vb.value(lawn, "Active", "long:0")
    vb.value(lawn, "Visible", "long:1")
    vb.script(lawn, "Accept", "bool, str id, int* x, int* y, int w, int h", "return true;")
    # Things that look as if they might do something say something.
    talk(garden_, "Tree", TREE, "Look! Red apples on the tree.", "/sfx/apples.wav")
    birds_ = vb.container(garden_, "Birds")
    vb.value(birds_, "Template", "str:Sound")
    vb.value(birds_, "FileName", "str:/sfx/birds.wav")
    vb.value(birds_, "Active", "long:1")
    vb.value(birds_, "Loop", "long:1")

    hall_ = room("Hall", "/pics/hall.bmp", 'if DoorOpen == 1 then SetObjImage("RedDoor", "/pics/door_open.bmp");\n')
    door_to(hall_, "GardenDoor", HALL_LEFT_DOOR, "Garden")
    red = sprite_at(hall_, "RedDoor", HALL_RED_DOOR, "/pics/door_shut.bmp")
    vb.script(red, "OnLButtonDown", XY, """
if DoorOpen == 1 then {
  PlaySoundCh("/sfx/click.wav", 1);
  GoToView("Attic", 0, 0);
} else {
  SetExamineText("%s", "/sfx/locked.wav");
}
""" % LOCKED)
    # The key opens the door and stays in hand; once open, the door leads
    # up with it.
    vb.script(red, "OnCombine", "void, item SelectedItem", """
if DoorOpen == 1 then {
  PlaySoundCh("/sfx/click.wav", 1);
  GoToView("Attic", 0, 0);
} else {
  if IsItemInInv(SelectedItem) then {
    InvUse(SelectedItem);
    DoorOpen = 1;
    SetImage("/pics/door_open.bmp");
    PlaySoundCh("/sfx/door.wav", 1);
    SaveGame();
  }
}
""")

    attic_ = room("Attic", "/pics/attic.bmp", 'if ChestOpen == 1 then SetObjImage("Chest", "/pics/chest_open.bmp");\n')
    door_to(attic_, "Ladder", ATTIC_LADDER, "Hall")
    talk(attic_, "Teddy", TEDDY, "Hello! I am Teddy.", "/sfx/teddy.wav")
    chest_ = sprite_at(attic_, "Chest", CHEST_POS, "/pics/chest_shut.bmp")
    # Opened, it still answers: the child hears what lies in it.
    on_click(chest_, """
if ChestOpen == 0 then {
  ChestOpen = 1;
  SetImage("/pics/chest_open.bmp");
  PlaySoundCh("/sfx/tada.wav", 1);
  SaveGame();
} else {
  SetExamineText("%s", "/sfx/treasure.wav");
}
""" % VOICES["sfx/treasure.wav"])
    make_scenes.add_rooms(sys.modules[__name__], vb, garden_, room, door_to, sprite_at)
    return vb.text()


if __name__ == "__main__":
    main()
