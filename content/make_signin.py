#!/usr/bin/env python3
"""Makes the sign-in screen's data: its templates, pictures, cursors, font
and sounds, under the folders that Tool.ini mounts.

SignIn/SignIn.ini    the screen: name field 3000, quit 3100, OK 3200, the
                     players' list 3800 and the picture 3900, whose palette
                     the screen takes (every picture here has that palette)
SignIn/Quit.ini      the quit question: yes 4100, no 4200, picture 4900
SignIn/NewSave.ini   the savegame question: new game 5100, go on 5200,
                     picture 5900 (both pictures: three rows, the neutral
                     face, then the faces of the two answers: the quit
                     question's "no" smiles and its "yes" frowns; new game
                     and go on both smile)
SignIn/Chars.ini     the characters a name may hold: letters, digits, the
                     blank and a little punctuation (';' among it)
SignIn/signin.fnt    the font: rasterised from DejaVu Sans at 14 points
SignIn/*.bmp         the pictures and the buttons (columns normal, lit,
                     disabled; the OK button's lit column is the one the
                     screen shows while a name is typed) and the thumb of
                     the players' bar 3810
sfx/ok_btn.wav       the OK sound
curs/sign/maincurs.bmp, curs/sign/rollcurs.bmp
                     the screen's cursors, their point at 22, 21
silence.wav          what the game plays for "shutup.wav" (the program folder's)

Sounds are 22050 Hz 16-bit mono WAVs; pictures 8-bit BMPs. The voices the
screen speaks, VOICES below, are made with the rest of the sample's voices
by content/make_sample.py, when the installation is built:

SignIn/snd/siadaNNN.wav  the voice prompts, by number
sfx/qdda011.wav, sfx/qdda001.wav, sfx/qdda002.wav
                     the quit question (both editions) and its yes

Usage: make_signin.py [--templates-only] [output folder]  (default: this
script's folder). Needs python3, and for the font ImageMagick's convert and
fonts-dejavu-core; --templates-only leaves the font as it is.
"""
import math
import os
import struct
import sys

import make_tool_interface as tool
from make_tool_interface import bmp8

HERE = os.path.dirname(os.path.abspath(__file__))
put = tool.put
FONT = "/SignIn/signin.fnt"

# 0 the transparent key, then the screen's colours. The screen's palette
# is this, taken from the picture 3900; the rest of it stays black.
NAMED = [(255, 0, 255), (0, 0, 0), (255, 255, 255), (150, 200, 250), (30, 60, 140), (60, 160, 60),
         (120, 220, 120), (20, 90, 20), (190, 40, 40), (240, 110, 110), (110, 20, 20), (250, 220, 60),
         (240, 150, 40), (128, 128, 128), (200, 200, 200), (120, 80, 40)]
PAL = NAMED
(KEY, BLACK, WHITE, SKY, NAVY, GREEN, LIGHTGREEN, DARKGREEN, RED, LIGHTRED, DARKRED, YELLOW, ORANGE, GREY,
 LIGHTGREY, BROWN) = range(16)

# What the screen says, by file: the prompts by number (the welcome and
# its hints, the reminders, the NewSave question, 370 to 372 in the first
# edition and 37 in the other, and its two answers), then the quit
# question and its yes. The OK button is a tick, the quit button and "no" a
# cross, "new game" a star and "go on" an arrow.
PROMPTS = {
    1: "Hello! What is your name? Type it with the keys.",
    2: "Type your name with the keys.",
    3: "Or find your name in the list, and click it.",
    4: "Type your name, then click the green tick.",
    5: "What is your name? Please type it.",
    6: "Or click your name in the list.",
    7: "Type the letters of your name.",
    8: "Is your name in the list? Click it!",
    9: "Now click the green tick!",
    37: "Do you want to go on with your game? Click the arrow. For a new game, click the star.",
    38: "Go on!",
    39: "New game!",
    370: "You have played here before.",
    371: "Click the arrow to go on with your game.",
    372: "Or click the star for a new game.",
}
QUIT = "Do you want to stop playing?"
VOICES = dict({"SignIn/snd/siada%03d.wav" % n: text for n, text in PROMPTS.items()},
              **{"sfx/qdda011.wav": QUIT, "sfx/qdda001.wav": QUIT, "sfx/qdda002.wav": "Bye-bye! See you soon!"})


def picture(w, h, paint):
    return bmp8([[paint(x, y) for x in range(w)] for y in range(h)], PAL)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def face(x, y, cx, cy, r, mood, skin=YELLOW):
    """A round face; mood 0 calm, 1 a yes-smile, -1 a no-frown."""
    if not disc(x, y, cx, cy, r):
        return None
    if not disc(x, y, cx, cy, r - 2):
        return BLACK
    ex = r * 0.35
    if disc(x, y, cx - ex, cy - r * 0.25, r * 0.12) or disc(x, y, cx + ex, cy - r * 0.25, r * 0.12):
        return BLACK
    dx, dy = x - cx, y - (cy + r * 0.1)
    if abs(dx) <= r * 0.5:
        curve = (dx / (r * 0.5)) ** 2 * r * 0.25
        mouth = r * 0.3 - curve * mood if mood else r * 0.3
        if abs(dy - mouth) <= 1.5:
            return BLACK
    return skin


def sun_bmp():
    """The screen's picture: a sun over the sky."""
    w, h, cx, cy = 128, 88, 64, 44

    def paint(x, y):
        f = face(x, y, cx, cy, 30, 1)
        if f is not None:
            return f
        a = math.atan2(y - cy, x - cx)
        d = math.hypot(x - cx, y - cy)
        if d < 43 and math.cos(a * 12) > 0.6:
            return ORANGE
        return SKY
    return picture(w, h, paint)


def rows_bmp(w, h, skins, moods):
    """Three rows of faces: calm, then the faces of the two answers, each
    with the mood its answer means to the child."""
    def paint(x, y):
        row = y // h
        f = face(x, y % h, w / 2, h / 2, h / 2 - 3, moods[row], skins[row])
        return SKY if f is None else f
    return picture(w, h * 3, paint)


def rounded(x, y, w, h, r):
    """Inside a w x h block whose corners are rounded by r."""
    return r <= x < w - r or r <= y < h - r or any(
        disc(x, y, px, py, r) for px in (r, w - r - 1) for py in (r, h - r - 1))


def strip_bmp(w, h, sign, faces):
    """Button columns (normal, lit, disabled): a rounded face with its sign."""
    def paint(x, y):
        col, cx = x // w, x % w
        if not rounded(cx, y, w, h, 10):
            return KEY
        edge = min(cx, y, w - 1 - cx, h - 1 - y)
        if edge < 2:
            return BLACK
        return WHITE if sign(cx, y) else faces[col]
    return picture(w * 3, h, paint)


def thumb_bmp(w=22, h=48):
    """The list bar's thumb, four looks side by side (normal, under the
    pointer, held, disabled): a rounded block with three grip lines."""
    looks = (NAVY, SKY, DARKGREEN, LIGHTGREY)

    def paint(x, y):
        look, cx = x // w, x % w
        if not rounded(cx, y, w, h, 6):
            return KEY
        if min(cx, y, w - 1 - cx, h - 1 - y) < 2:
            return BLACK
        if 5 <= cx < w - 5 and y in (h // 2 - 5, h // 2, h // 2 + 5):
            return WHITE
        return looks[look]
    return picture(w * 4, h, paint)


def check(w, h):
    """A check mark: a short stroke down to the right, then a long one up."""
    def on(x, y):
        u, v = x - w / 2, y - h / 2
        short = -h * 0.3 <= u <= -h * 0.05 and abs((v - h * 0.15) - (u + h * 0.05)) <= 3
        long_ = -h * 0.05 <= u <= h * 0.35 and abs((v - h * 0.15) + (u + h * 0.05)) <= 3
        return short or long_
    return on


def cross(w, h):
    def on(x, y):
        u, v = x - w / 2, y - h / 2
        return abs(u) <= h * 0.3 and (abs(u - v) <= 2.5 or abs(u + v) <= 2.5)
    return on


def arrow(w, h):
    def on(x, y):
        u, v = x - w / 2, y - h / 2
        return (-14 <= u <= 2 and abs(v) <= 3) or (2 <= u <= 14 and abs(v) <= 14 - u)
    return on


def star_sign(w, h):
    def on(x, y):
        u, v = x - w / 2, y - h / 2
        a, d = math.atan2(v, u), math.hypot(u, v)
        return d <= 6 + 8 * (0.5 + 0.5 * math.cos(5 * a - math.pi / 2))
    return on


def cursor_bmp(rolled):
    """A star whose middle is the cursor's point (22, 21); over a name it
    grows a ring."""
    cx, cy = 22, 21

    def paint(x, y):
        u, v = x - cx, y - cy
        a, d = math.atan2(v, u), math.hypot(u, v)
        outer = 9 + 9 * (0.5 + 0.5 * math.cos(5 * a - math.pi / 2))
        if d <= outer - 1.5:
            return ORANGE if rolled else YELLOW
        if d <= outer:
            return BLACK
        if rolled and 19 <= d <= 21:
            return RED
        return KEY
    return picture(44, 44, paint)


def wav(samples):
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def chime(freqs, ms=120):
    n = 22050 * ms // 1000
    out = []
    for i in range(n):
        f = freqs[i * len(freqs) // n]
        env = min(1.0, i / 200, (n - i) / 400)
        out.append(int(6000 * env * math.sin(2 * math.pi * f * i / 22050)))
    return wav(out)


def chars_ini():
    allowed = [32] + list(range(48, 58)) + list(range(65, 91)) + list(range(97, 123)) + [ord(c) for c in "-.'!;&"]
    lines = ["; The characters a player's name may hold: key the code, value 1.", "[chars]"]
    lines += ["%d=1" % c for c in sorted(allowed)]
    return "\n".join(lines) + "\n"


def section(name, **keys):
    return tool.section(name, **keys)


def button(name, ident, x, y, w, h, image, states="12123"):
    return section(name, Type="Button", Id=ident, Image="/SignIn/%s,0,0" % image, ImageType=states,
                   RectWH="%d, %d, %d, %d" % (x, y, w, h))


def signin_ini():
    text = "; The sign-in screen (made by content/make_signin.py).\n"
    text += section("SignIn", Type="Dialog", Style="!HIDDEN", RectWH="0, 0, 640, 480") + "\n"
    text += section("SignIn Params", Font=FONT) + "\n"
    text += "[SignIn Objects]\n" + "".join(
        "%s=\n" % o for o in ["Sky", "Picture", "NameBox", "Name", "ListBox", "List", "ListBar", "OK", "Quit"]) + "\n"
    text += section("Sky", Type="Background", BkColor="150, 200, 250", RectWH="0, 0, 640, 480") + "\n"
    text += section("Picture", Type="Button", Id=3900, Image="/SignIn/sun.bmp", ImageType="11111",
                    RectWH="256, 28, 128, 88", Style="INACTIVE") + "\n"
    text += section("NameBox", Type="Background", BkColor="255, 255, 255", FrameColor1="30, 60, 140",
                    FrameColor2="30, 60, 140", RectWH="160, 146, 320, 40") + "\n"
    text += section("Name", Type="Edit", Id=3000, Font="%Font%", BufSize=32, Style="TABSTOP",
                    FontColor="0, 0, 0", RectWH="168, 154, 304, 26") + "\n"
    text += section("ListBox", Type="Background", BkColor="255, 255, 255", FrameColor1="30, 60, 140",
                    FrameColor2="30, 60, 140", RectWH="160, 198, 320, 262") + "\n"
    # One player a row, the rows running down; the bar beside them shows
    # only when there are more players than rows, and stops with the last
    # one in view.
    text += section("List", Type="List", Id=3800, Font="%Font%", Style="SINGLE, ROWS, TEXTONLY, TIGHTSCROLL",
                    RectWH="166, 204, 282, 250", ScrollID=3810,
                    FontColor="0, 0, 0", RolloverFontColor="30, 60, 140", SelectedFontColor="255, 255, 255",
                    SelectedBkColor="30, 60, 140", SelectedRolloverBkColor="30, 60, 140",
                    SelectedRolloverFontColor="255, 255, 255") + "\n"
    text += section("ListBar", Type="Scroll", Id=3810, TargetId=3800, Style="VSCROLL, AUTOHIDE",
                    RectWH="452, 204, 22, 250",
                    Thumb="/SignIn/thumb.bmp,0,0", ImageType="0123") + "\n"
    # No name is typed yet: OK does not light up under the pointer (the
    # screen changes that as the name changes).
    text += button("OK", 3200, 496, 142, 64, 48, "ok.bmp", "11113") + "\n"
    text += button("Quit", 3100, 568, 412, 56, 52, "quit.bmp")
    return text


def confirm_ini(name, picture, yes, no):
    text = "; A question of the sign-in screen (made by content/make_signin.py).\n"
    text += section(name, Type="Dialog", Style="!HIDDEN, TRANSPARENT", RectWH="0, 0, 640, 480") + "\n"
    text += "[%s Objects]\n" % name + "".join("%s=\n" % o for o in ["Panel", "Picture", "Yes", "No"]) + "\n"
    text += section("Panel", Type="Background", BkColor="255, 255, 255", FrameColor1="30, 60, 140",
                    FrameColor2="30, 60, 140", RectWH="160, 120, 320, 240") + "\n"
    text += section("Picture", Type="Button", Id=picture[0], Image="/SignIn/%s" % picture[1], ImageType="11111",
                    Rows=3, RectWH="280, 150, 80, 60", Style="INACTIVE") + "\n"
    text += button("Yes", yes[0], 208, 260, 64, 48, yes[1]) + "\n"
    text += button("No", no[0], 368, 260, 64, 48, no[1])
    return text


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    # The tool's writer, into this folder.
    tool.OUT = args[0] if args else HERE
    put("SignIn/sun.bmp", sun_bmp())
    # The screen shows row 1 over the quit question's "no" (stay and play)
    # and row 2 over its "yes" (stop); row 1 over "new game" and row 2 over
    # "go on", which is also the row while the voice asks to go on. Both
    # answers of the savegame question are happy ones.
    put("SignIn/quitpic.bmp", rows_bmp(80, 60, (YELLOW, LIGHTGREEN, LIGHTRED), (0, 1, -1)))
    put("SignIn/savepic.bmp", rows_bmp(80, 60, (YELLOW, LIGHTGREY, LIGHTGREEN), (0, 1, 1)))
    put("SignIn/thumb.bmp", thumb_bmp())
    put("SignIn/ok.bmp", strip_bmp(64, 48, check(64, 48), (DARKGREEN, GREEN, GREY)))
    put("SignIn/quit.bmp", strip_bmp(56, 52, cross(56, 52), (DARKRED, RED, GREY)))
    put("SignIn/yes.bmp", strip_bmp(64, 48, check(64, 48), (DARKGREEN, GREEN, GREY)))
    put("SignIn/no.bmp", strip_bmp(64, 48, cross(64, 48), (DARKRED, RED, GREY)))
    put("SignIn/new.bmp", strip_bmp(64, 48, star_sign(64, 48), (NAVY, SKY, GREY)))
    put("SignIn/goon.bmp", strip_bmp(64, 48, arrow(64, 48), (DARKGREEN, GREEN, GREY)))
    put("curs/sign/maincurs.bmp", cursor_bmp(False))
    put("curs/sign/rollcurs.bmp", cursor_bmp(True))
    put("SignIn/Chars.ini", chars_ini())
    put("SignIn/SignIn.ini", signin_ini())
    put("SignIn/Quit.ini", confirm_ini("Quit", (4900, "quitpic.bmp"), (4100, "yes.bmp"), (4200, "no.bmp")))
    put("SignIn/NewSave.ini", confirm_ini("NewSave", (5900, "savepic.bmp"), (5100, "new.bmp"), (5200, "goon.bmp")))
    put("sfx/ok_btn.wav", chime([660, 880], 100))
    put("silence.wav", wav([0] * 220))
    if "--templates-only" not in sys.argv:
        put("SignIn/signin.fnt", tool.font_file(14, b"Sign-in font, DejaVu 14pt"))



if __name__ == "__main__":
    main()
