#!/usr/bin/env python3
"""Makes the sample game's intro and credits: RLM animations and their voices.

Written into OUT/anim/ (OUT is the first argument, default "build/sample"
beside this script), under the names the game plays:

    brambleton.ani, .wav     the maker's sign, 2 s: a marble rolls in
                             above the sign's lines
    introLast.ani, .wav      the intro, 29 s: the garden under its title
                             while the sun crosses the sky, a frame a
                             second, then "Let's play!" from 26,022 ms (the
                             intro's skip point)
    introLast.ani.key        introLast's key index: its two key frames
    intro_s.ani, .wav        the short intro of slow mode, 3 s
    _credits.ani             the credits, 6 s
    credits.ani              the short credits of slow mode, 3 s
    credits.wav              the credits' voice, 6 s (both modes)

The sign's lines, the title and the credits' lines are the sample's
(SAMPLE_WORDS below). With --game they are the words that fit any game
(content/make_cd.py's GAME_WORDS) without the game's name, for an
installation that plays a teacher's game (content/assemble.py); a CD made
with a game's name draws them anew with its name (content/make_cd.py).

Every animation is 640 x 480 with a few long frames: a key frame, then deltas
that carry only what changed (the rest is the transparent index 0, which no
frame draws with). Palette index 255 is black, the colour the game fills with
between animations. The voices are 22050 Hz 16-bit mono: a note for every
frame, so that a jump is heard as well as seen. A click during the intro
jumps to "Let's play!"; the next click, or its end 3 s later, opens the
sign-in.

RLM layout: a 28-byte header ("RLM\\0", u16 width, u16 height, u32 length in
ms, 16 zero bytes), a 1,024-byte BMP-style palette (blue, green, red, 0),
then records: a key frame (u32 duration, u32 data size, u32 offset of the
next key record or 0, u32 its time) or a delta (i16 left, top, right,
bottom of the changed rectangle, u32 transparent index, u32 duration, u32
data size), each followed by its RLE image of the full frame. The ".key"
index lists the key records in order.

Usage: make_intro.py [output folder] [--game]. Needs what content/make_sample.py needs.
"""
import math
import sys

from make_sample import PALETTE, C, Canvas, RATE, letter, letter_size, put, wav
from rlm import rlm

W, H = 640, 480
TRANSPARENT = 0
BLACK = 255
SKIP_POINT = 26022
INTRO_LENGTH = 29000

# The sample's palette, but for its last entry: black, the game's fill.
INTRO_PALETTE = PALETTE[:255] + [(0, 0, 0)]


# ---- pictures ------------------------------------------------------------------------------

def copy(cv):
    out = Canvas(W, H, BLACK)
    out.px = [row[:] for row in cv.px]
    return out


def marble(cv, cx, cy, r):
    cv.ellipse(cx, cy, r, r, C["blue"])
    cv.ellipse(cx - r // 3, cy - r // 3, r // 3, r // 3, C["glass"])
    cv.ellipse(cx + r // 4, cy + r // 5, r // 5, r // 6, C["navy"])


def fitted(text, scale):
    """The scale, at most the one given, at which the text fits the page:
    a long name is drawn smaller."""
    while scale > 1 and sum(letter(ch, letter_size(scale))[0] for ch in text) > W - 40:
        scale -= 1
    return scale


def sign(lines, x):
    """The maker's sign: the lines (a text, a colour, a scale) under the
    marble, which rolls to x."""
    cv = Canvas(W, H, BLACK)
    for i, (text, colour, scale) in enumerate(lines):
        cv.label(W // 2, 300 + i * 90, text, C[colour], fitted(text, scale))
    marble(cv, x, 200, 48)
    return cv


def garden(title, sun_x):
    cv = Canvas(W, H, C["sky"])
    for y in range(0, 300, 24):
        cv.rect(0, y, W - 1, y + 11, C["sky2"])
    cv.rect(0, 300, W - 1, H - 1, C["grass"])
    cv.rect(0, 300, W - 1, 309, C["grass2"])
    cv.rect(390, 170, 590, 330, C["wall"])
    cv.polygon([(370, 175), (490, 90), (610, 175)], C["roof"])
    cv.rect(470, 240, 520, 330, C["wood"])
    cv.rect(410, 200, 450, 235, C["glass"])
    cv.rect(90, 200, 110, 330, C["trunk"])
    cv.ellipse(100, 180, 70, 60, C["leaf"])
    if title:
        cv.label(W // 2, 380, title, C["white"], fitted(title, 5), C["black"])
    cv.ellipse(sun_x, 70, 34, 34, C["sun"])
    return cv


def play_now():
    cv = garden("LET'S PLAY!", 560)
    marble(cv, 240, 450, 22)
    return cv


def credits_page(lines):
    """The lines (a text, a colour, a scale) one below the other, fewer than
    the sample's five lower down, so that they stand in the page's middle
    as its do; a line too wide for the page (a long name) is drawn smaller
    until it fits."""
    cv = Canvas(W, H, C["night"])
    top = max(20, 90 + (5 - len(lines)) * 35)
    for i, (text, colour, scale) in enumerate(lines):
        cv.label(W // 2, top + i * 70, text, C[colour], fitted(text, scale), C["black"])
    return cv


def with_star(cv, x, y):
    out = copy(cv)
    out.ellipse(x, y, 10, 10, C["star"])
    return out


# The sample's words: the maker's sign's lines and the credits' lines (a
# text, a colour of content/make_sample.py's palette, a scale) and the
# intro's title over the garden. Another game's are content/make_cd.py's
# GAME_WORDS, drawn with the game's name by named_words.
SAMPLE_WORDS = {
    "sign": [("MARBLEBY", "gold", 8), ("GAMES", "white", 4)],
    "title": "THE LITTLE HOUSE",
    "credits": [("MARBLEBY", "gold", 7), ("A SAMPLE GAME", "white", 4), ("PICTURES, SOUNDS AND CODE", "white", 3),
                ("MADE BY OUR OWN SCRIPTS", "white", 3), ("THANK YOU FOR PLAYING!", "star", 4)],
}


def named_words(words, name):
    """The sign's, the title's and the credits' words of another game, with
    "{name}" as its name in capitals. Without a name (an installation that
    plays a teacher's game is given one only by its CD) what names the game
    is left out, so that nothing says a name that is not the game's."""
    def say(text):
        return None if name is None and "{name}" in text else text.replace("{name}", (name or "").upper())

    return {"sign": [(say(t), c, s) for t, c, s in words["sign"] if say(t) is not None],
            "title": say(words["title"]),
            "credits": [(say(t), c, s) for t, c, s in words["credits"] if say(t) is not None]}


def animations(words):
    logo = [(sign(words["sign"], 120), 1000, True), (sign(words["sign"], 320), 1000, False)]
    title = words["title"]
    # The sun moves every second until the skip point, where the last key
    # frame begins. A jump adds how far the frame it leaves had run, so the
    # frames before it stay short and the last one long enough to be seen.
    intro = [(garden(title, 40), 1000, True)]
    steps = SKIP_POINT // 1000
    for i in range(1, steps):
        dur = 1000 if i < steps - 1 else SKIP_POINT - 1000 * (steps - 1)
        intro.append((garden(title, 40 + i * 22), dur, False))
    intro.append((play_now(), INTRO_LENGTH - SKIP_POINT, True))
    short = [(garden(title, 60), 1500, True), (play_now(), 1500, False)]
    return dict({"brambleton": logo, "introLast": intro, "intro_s": short}, **credits_animations(words["credits"]))


def credits_animations(lines):
    """The credits of the lines: the long ones and the short ones of slow
    mode."""
    page = credits_page(lines)
    credits_long = [(page, 2000, True), (with_star(page, 80, 60), 2000, False), (with_star(page, 560, 60), 2000, False)]
    credits_short = [(page, 1500, True), (with_star(page, 560, 60), 1500, False)]
    return {"_credits": credits_long, "credits": credits_short}


def anim_files(anims):
    """{path below the installation: bytes} of the animations (and the
    intro's key index). Only these carry the game's words: the voices are
    notes for the frames' times, which are the same in any words."""
    out = {}
    for name, frames in anims.items():
        data, index = rlm(frames, INTRO_PALETTE, W, H, TRANSPARENT)
        out["anim/%s.ani" % name] = data
        if name == "introLast":
            out["anim/introLast.ani.key"] = index
    return out


# ---- voices --------------------------------------------------------------------------------

def notes(durations, base):
    """One soft note per frame, rising a step each frame. Each note starts at
    its frame's time exactly, so the voice at a frame's time is its note."""
    out = []
    t = 0
    for i, ms in enumerate(durations):
        f = base * 2 ** (((i * 2) % 12) / 12)
        n = RATE * (t + ms) // 1000 - RATE * t // 1000
        t += ms
        for j in range(n):
            env = min(1.0, j / 400, (n - j) / 400) * (0.6 + 0.4 * math.exp(-3 * j / n))
            out.append(9000 * env * math.sin(2 * math.pi * f * j / RATE))
    return out


def main():
    words = SAMPLE_WORDS
    if "--game" in sys.argv[2:]:
        from make_cd import GAME_WORDS
        words = named_words(GAME_WORDS, None)
    anims = animations(words)
    for rel, data in anim_files(anims).items():
        put(rel, data)
    for name, base in (("brambleton", 392), ("introLast", 262), ("intro_s", 330)):
        put("anim/%s.wav" % name, wav(notes([d for _, d, _ in anims[name]], base)))
    put("anim/credits.wav", wav(notes([d for _, d, _ in anims["_credits"]], 523)))


if __name__ == "__main__":
    main()
