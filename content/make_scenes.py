"""The sample game's play rooms, made with content/make_sample.py (which
calls this module with its own drawing kit and value base).

A tent in the garden leads to the play room. There a jack-in-the-box pops
up when clicked (an animation started by PlayAnimation, with its tune, a
sound object that the animation waits for), stickers are put on a board (a
decoration, saved to the player's folder after each change and loaded again
when the room is entered) and two doors lead on: to a word game whose five
cards are rows chosen from word tables (TSChooseWords) and to a colouring
page whose regions the paint pots fill (a paint object with a region map),
kept in the player's folder after each fill; the printer sign beside it
prints the page (Print).

Written beside the sample's files:

    pics/play/playroom.bmp, words.bmp,   the rooms, 640 x 480
    colouring.bmp
    pics/play/tent.bmp                   the garden's way in
    pics/play/star.bmp, heart.bmp,       the stickers
    flower.bmp
    pics/play/jack.rlm                   the jack-in-the-box: 12 frames of
                                         100 ms, every one a key frame
    pics/play/card_*.bmp                 the word cards, picture and word
    pics/play/page.bmp, pagemap.bmp,     the colouring page, its regions
    crayon.bmp, pot_*.bmp,               (pixel value = region number, 0
    potring.bmp                          the outlines), the fill pattern
                                         (all of the paint's key colour),
                                         the paint pots and the ring round
                                         the chosen one
    sfx/jack.wav, sfx/pop.wav            the tune and the sticker's sound
    sfx/printed.wav, noprinter.wav,      what PRINT and the word game say
    clickcard.wav, words/*.wav
    words/words.ini                      the table set: "Words" (word, the
                                         mark "x" in column 1, the card's
                                         picture) and "Weights" (column 0);
                                         the game imports each table from
    words/words.txt, weights.txt         its tab-separated source text into
                                         the player's folder the first time
                                         it opens it, so the installation's
                                         folders are only read

Needs what content/make_sample.py needs.
"""
import math

from rlm import rlm

# Where the rooms lie, shared by the pictures and the value base.
TENT = (236, 196, 343, 299)          # in the garden
PLAY_GARDEN_DOOR = (24, 150, 124, 370)
JACK = (150, 214, 269, 383)          # the animation: 120 x 170
BOARD = (300, 90, 459, 249)          # the sticker board: 160 x 160
STICKERS = [("star", 310), ("heart", 362), ("flower", 414)]
STICKER_Y, STICKER_SIZE = 270, 40
BIG_WORD = (170, 52, 469, 123)       # the clicked card's word, large
WORDS_DOOR = (490, 90, 600, 210)
PAINT_DOOR = (490, 240, 600, 360)
CARD_W, CARD_H, CARD_Y = 100, 120, 140
CARD_X = [20 + i * 124 for i in range(5)]
DEAL = (250, 300, 389, 359)
BACK_DOOR = (20, 390, 160, 470)
# In the colouring room the examine line at the bottom says what PRINT did:
# its way back stands clear of that line, under the pots.
PAINT_BACK = (20, 392, 140, 436)
PRINT_SIGN = (400, 405, 540, 470)    # in the colouring room
PAGE = (160, 70, 559, 389)           # the colouring page: 400 x 320
POTS_X, POTS_Y0, POT = 40, 70, 44    # pots down the left side, 52 apart
PRINT_PAUSE = 4000                   # ms after a print in which PRINT does nothing

STICKER_FILE = "/out/stickers.dcr"
PAGE_FILE = "/out/page.bmp"
WORD_SET = "/words/words.ini"

# word, weight (0: left out of the game for now), how its card is drawn
WORDS = [
    ("CAT", 5), ("SUN", 4), ("TREE", 3), ("FISH", 4), ("BALL", 5), ("STAR", 3),
    ("CAR", 2), ("DUCK", 4), ("BOAT", 2), ("MOON", 0), ("KITE", 0),
]

FRAMES, STEP = 12, 100


def card_file(word):
    return "/pics/play/card_%s.bmp" % word.lower()


# ---- pictures ----------------------------------------------------------------------------

def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def draw_word(k, cv, word):
    """The picture of a word in the card's upper part (100 x 84)."""
    C = k.C
    if word == "CAT":
        cv.polygon([(28, 30), (36, 8), (46, 26)], C["grey"])
        cv.polygon([(54, 26), (64, 8), (72, 30)], C["grey"])
        cv.ellipse(50, 44, 26, 24, C["grey"])
        cv.ellipse(40, 40, 4, 5, C["grass"])
        cv.ellipse(60, 40, 4, 5, C["grass"])
        cv.polygon([(46, 50), (54, 50), (50, 55)], C["pink"])
        for dy in (-3, 3):
            cv.line(30, 52 + dy, 14, 50 + 2 * dy, C["black"])
            cv.line(70, 52 + dy, 86, 50 + 2 * dy, C["black"])
    elif word == "SUN":
        for i in range(12):
            a = i * math.pi / 6
            cv.line(round(50 + 26 * math.cos(a)), round(42 + 26 * math.sin(a)), round(50 + 38 * math.cos(a)),
                    round(42 + 38 * math.sin(a)), C["orange"], 3)
        cv.ellipse(50, 42, 22, 22, C["sun"])
    elif word == "TREE":
        cv.rect(44, 46, 56, 80, C["trunk"])
        cv.ellipse(50, 34, 32, 28, C["leaf"])
        cv.ellipse(40, 30, 4, 4, C["red"])
        cv.ellipse(62, 40, 4, 4, C["red"])
    elif word == "FISH":
        cv.polygon([(70, 42), (92, 24), (92, 60)], C["orange"])
        cv.ellipse(46, 42, 32, 20, C["orange"])
        cv.ellipse(30, 38, 4, 4, C["black"])
        cv.line(52, 28, 52, 56, C["yellow"], 2)
    elif word == "BALL":
        cv.ellipse(50, 42, 32, 32, C["red"])
        cv.rect(18, 38, 82, 46, C["white"])
        cv.ellipse(50, 42, 32, 4, C["white"])
    elif word == "STAR":
        cv.polygon(star_points(50, 44, 36, 15), C["gold"])
    elif word == "CAR":
        cv.polygon([(30, 36), (40, 20), (64, 20), (74, 36)], C["glass"])
        cv.rect(10, 36, 90, 60, C["blue"])
        cv.ellipse(28, 62, 10, 10, C["black"])
        cv.ellipse(72, 62, 10, 10, C["black"])
        cv.ellipse(28, 62, 4, 4, C["grey"])
        cv.ellipse(72, 62, 4, 4, C["grey"])
    elif word == "DUCK":
        cv.ellipse(46, 56, 32, 18, C["yellow"])
        cv.ellipse(66, 28, 14, 14, C["yellow"])
        cv.polygon([(78, 26), (94, 30), (78, 34)], C["orange"])
        cv.ellipse(68, 24, 3, 3, C["black"])
    elif word == "BOAT":
        cv.rect(48, 8, 51, 56, C["wood2"])
        cv.polygon([(52, 10), (52, 52), (82, 52)], C["white"])
        cv.polygon([(46, 16), (46, 52), (20, 52)], C["red"])
        cv.polygon([(10, 58), (90, 58), (78, 76), (22, 76)], C["brown"])
    elif word == "MOON":
        cv.ellipse(50, 42, 32, 32, C["star"])
        cv.ellipse(64, 34, 28, 28, C["night"])
    elif word == "KITE":
        cv.polygon([(50, 4), (76, 34), (50, 64), (24, 34)], C["purple"])
        cv.line(50, 4, 50, 64, C["yellow"], 2)
        cv.line(24, 34, 76, 34, C["yellow"], 2)
        cv.line(50, 64, 40, 82, C["black"])


def card(k, word):
    cv = k.Canvas(CARD_W, CARD_H, k.C["white"])
    if word == "MOON":
        cv.rect(4, 4, CARD_W - 5, 86, k.C["night"])
    draw_word(k, cv, word)
    cv.frame(0, 0, CARD_W - 1, CARD_H - 1, k.C["navy"], 4)
    cv.rect(4, 88, CARD_W - 5, 91, k.C["sky2"])
    cv.label(CARD_W // 2, 96, word, k.C["navy"], 2)
    return cv


def big_word(k, word):
    """A word in letters a child sees from afar, shown when its card is
    clicked."""
    l, t, r, b = BIG_WORD
    cv = k.Canvas(r - l + 1, b - t + 1, k.C["white"])
    cv.frame(0, 0, r - l, b - t, k.C["navy"], 4)
    cv.label((r - l) // 2, 14, word, k.C["navy"], 6)
    return cv


def chosen_ring(k):
    """The ring around the sticker that is chosen."""
    s = STICKER_SIZE + 8
    cv = k.Canvas(s, s, k.C["key"])
    cv.frame(0, 0, s - 1, s - 1, k.C["red"], 4)
    return cv


def pot_ring(k):
    """The ring around the pot whose colour is chosen."""
    s = POT + 8
    cv = k.Canvas(s, s, k.C["key"])
    cv.frame(0, 0, s - 1, s - 1, k.C["navy"], 4)
    return cv


def tent(k):
    l, t, r, b = TENT
    w, h = r - l + 1, b - t + 1
    cv = k.Canvas(w, h, k.C["key"])
    cv.polygon([(0, h), (w // 2, 6), (w, h)], k.C["red"])
    for i in range(1, 4):
        x = i * w // 4
        cv.line(w // 2, 6, x, h - 1, k.C["yellow"], 3)
    cv.polygon([(w // 2 - 20, h), (w // 2, 44), (w // 2 + 20, h)], k.C["darkred"])
    cv.line(w // 2, 0, w // 2, 8, k.C["wood2"], 2)
    cv.polygon([(w // 2, 0), (w // 2 + 16, 4), (w // 2, 8)], k.C["blue"])
    cv.rect(w // 2 - 24, h - 22, w // 2 + 23, h - 9, k.C["white"])
    cv.label(w // 2, h - 20, "PLAY", k.C["navy"], 1)
    return cv


def sticker(k, kind):
    s = STICKER_SIZE
    cv = k.Canvas(s, s, k.C["key"])
    if kind == "star":
        cv.polygon(star_points(s / 2, s / 2 + 1, s / 2, s / 5), k.C["gold"])
    elif kind == "heart":
        cv.ellipse(12, 13, 9, 9, k.C["red"])
        cv.ellipse(27, 13, 9, 9, k.C["red"])
        cv.polygon([(3, 16), (36, 16), (20, 36)], k.C["red"])
    else:
        for a in range(6):
            cv.ellipse(20 + 11 * math.cos(a * math.pi / 3), 20 + 11 * math.sin(a * math.pi / 3), 7, 7, k.C["pink"])
        cv.ellipse(20, 20, 7, 7, k.C["yellow"])
    return cv


def door_sign(k, cv, r, colour, text):
    l, t, rt, b = r
    cv.rect(l, t, rt, b, colour)
    cv.frame(l, t, rt, b, k.C["wood2"], 5)
    cv.label((l + rt) // 2, (t + b) // 2 - 8, text, k.C["white"], 2, k.C["navy"])


def play_room(k):
    C = k.C
    cv = k.Canvas(k.W, k.H, C["pink"])
    for y in range(0, 380, 24):
        cv.rect(0, y, k.W - 1, y + 3, C["wall"])
    cv.rect(0, 380, k.W - 1, k.H - 1, C["rug"])
    for x in range(0, k.W, 32):
        cv.rect(x, 380, x + 15, k.H - 1, C["blue"])
    l, t, r, b = PLAY_GARDEN_DOOR
    cv.rect(l, t, r, b, C["sky"])
    cv.rect(l, t + 150, r, b, C["grass"])
    cv.frame(l - 6, t - 6, r + 6, b, C["wood2"], 6)
    cv.label((l + r) // 2, t - 34, "GARDEN", C["navy"], 2)
    # The table the toy stands on.
    cv.rect(JACK[0] - 20, JACK[3] + 1, JACK[2] + 20, JACK[3] + 12, C["wood"])
    cv.rect(JACK[0] - 10, JACK[3] + 13, JACK[0] - 2, 470, C["wood2"])
    cv.rect(JACK[2] + 2, JACK[3] + 13, JACK[2] + 10, 470, C["wood2"])
    # The sticker board and the stickers to choose from.
    l, t, r, b = BOARD
    cv.rect(l - 8, t - 8, r + 8, b + 8, C["wood"])
    cv.rect(l, t, r, b, C["cloud"])
    cv.label((l + r) // 2, t - 26, "STICKERS", C["navy"], 2)
    cv.rect(300, STICKER_Y - 6, 462, STICKER_Y + STICKER_SIZE + 5, C["wall"])
    door_sign(k, cv, WORDS_DOOR, C["blue"], "WORDS")
    door_sign(k, cv, PAINT_DOOR, C["grass2"], "PAINT")
    cv.label(k.W // 2, 14, "THE PLAY ROOM", C["white"], 4, C["navy"])
    k.bag_icon(cv)
    return cv


def words_room(k):
    C = k.C
    cv = k.Canvas(k.W, k.H, C["sky2"])
    cv.rect(0, 400, k.W - 1, k.H - 1, C["floor"])
    cv.rect(8, CARD_Y - 12, k.W - 9, CARD_Y + CARD_H + 12, C["wood"])
    cv.rect(14, CARD_Y - 6, k.W - 15, CARD_Y + CARD_H + 6, C["wood2"])
    l, t, r, b = DEAL
    cv.ellipse((l + r) // 2, (t + b) // 2, (r - l) // 2, (b - t) // 2, C["orange"])
    cv.label((l + r) // 2, (t + b) // 2 - 7, "NEW", C["white"], 2, C["darkred"])
    door_sign(k, cv, BACK_DOOR, C["purple"], "BACK")
    cv.label(k.W // 2, 14, "WORDS", C["white"], 4, C["navy"])
    cv.label(k.W // 2, 70, "CLICK A CARD", C["navy"], 2)
    k.bag_icon(cv)
    return cv


POT_COLOURS = ["red", "yellow", "blue", "grass", "orange", "purple"]


def colouring_room(k):
    C = k.C
    cv = k.Canvas(k.W, k.H, C["wall"])
    cv.rect(0, 400, k.W - 1, k.H - 1, C["floor"])
    l, t, r, b = PAGE
    cv.rect(l - 10, t - 10, r + 10, b + 10, C["wood2"])
    for i in range(len(POT_COLOURS)):
        y = POTS_Y0 + i * 52
        cv.rect(POTS_X - 6, y - 6, POTS_X + POT + 5, y + POT + 5, C["wall2"])
    door_sign(k, cv, PAINT_BACK, C["purple"], "BACK")
    door_sign(k, cv, PRINT_SIGN, C["blue"], "PRINT")
    cv.label(k.W // 2, 14, "COLOURING", C["white"], 4, C["navy"])
    k.bag_icon(cv)
    return cv


def pot(k, colour):
    cv = k.Canvas(POT, POT, k.C["key"])
    cv.rect(4, 10, POT - 5, POT - 1, k.C["grey"])
    cv.rect(8, 16, POT - 9, POT - 5, k.C[colour])
    cv.ellipse(POT // 2, 10, POT // 2 - 4, 6, k.C["darkgrey"])
    cv.ellipse(POT // 2, 10, POT // 2 - 8, 4, k.C[colour])
    return cv


def page(k):
    """The colouring page and its region map: a house in a garden under the
    sun. The map numbers the regions 1 to 7; outlines are 0 in both."""
    l, t, r, b = PAGE
    w, h = r - l + 1, b - t + 1
    regions = k.Canvas(w, h, 1)             # 1 the sky
    regions.rect(0, 220, w - 1, h - 1, 2)   # 2 the grass
    regions.ellipse(330, 60, 36, 36, 3)     # 3 the sun
    regions.rect(100, 130, 259, 259, 4)     # 4 the house's wall
    regions.polygon([(84, 131), (180, 50), (276, 131)], 5)  # 5 the roof
    regions.rect(160, 190, 199, 259, 6)     # 6 the door
    regions.rect(120, 150, 150, 180, 7)     # 7 the windows
    regions.rect(210, 150, 240, 180, 7)
    outline = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            v = regions.px[y][x]
            edge = x in (0, w - 1) or y in (0, h - 1) or any(
                regions.px[y + dy][x + dx] != v for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-1, -1))
                if 0 <= x + dx < w and 0 <= y + dy < h)
            outline[y][x] = 1 if edge else 0
    pic = k.Canvas(w, h, k.C["white"])
    mp = k.Canvas(w, h, 0)
    for y in range(h):
        for x in range(w):
            if outline[y][x]:
                pic.px[y][x] = k.C["black"]
            else:
                mp.px[y][x] = regions.px[y][x]
    return pic, mp


def jack_frame(k, i):
    """Frame i of the jack-in-the-box: the lid opens (1, 2), the jack
    springs up and wobbles (3 on)."""
    C = k.C
    w, h = JACK[2] - JACK[0] + 1, JACK[3] - JACK[1] + 1
    cv = k.Canvas(w, h, C["key"])
    box_top = h - 70
    rise = [0, 0, 8, 25, 45, 60, 52, 50, 57, 53, 55, 54][i]
    wobble = [0, 0, 0, 0, 0, 6, -6, 4, -4, 2, -2, 0][i]
    if rise:
        hx, hy = w // 2 + wobble, box_top - rise + 10
        for n in range(6):  # the spring
            y0 = box_top + 4 - (box_top + 4 - hy) * n // 6
            y1 = box_top + 4 - (box_top + 4 - hy) * (n + 1) // 6
            cv.line(w // 2 - 12 + 24 * (n % 2), y0, w // 2 + 12 - 24 * (n % 2), y1, C["grey"], 3)
        cv.ellipse(hx, hy, 22, 22, C["wall"])
        cv.polygon([(hx - 20, hy - 14), (hx, hy - 46), (hx + 20, hy - 14)], C["purple"])
        cv.ellipse(hx, hy - 46, 5, 5, C["yellow"])
        cv.ellipse(hx - 8, hy - 4, 3, 3, C["black"])
        cv.ellipse(hx + 8, hy - 4, 3, 3, C["black"])
        cv.ellipse(hx, hy + 2, 4, 4, C["red"])
        cv.rect(hx - 8, hy + 10, hx + 8, hy + 12, C["darkred"])
    cv.rect(10, box_top, w - 11, h - 1, C["red"])
    cv.frame(10, box_top, w - 11, h - 1, C["gold"], 4)
    cv.polygon(star_points(w / 2, box_top + 35, 20, 8), C["yellow"])
    cv.rect(w - 10, box_top + 20, w - 4, box_top + 26, C["grey"])  # the crank
    cv.rect(w - 6, box_top + 10, w - 2, box_top + 26, C["grey"])
    if i == 0:
        cv.rect(4, box_top - 10, w - 5, box_top, C["darkred"])
    else:  # the lid swings open about its left hinge
        a = math.radians(45 if i == 1 else 75)
        x0, y0, length = 10, box_top, w - 20
        nx, ny = -10 * math.sin(a), -10 * math.cos(a)
        x1, y1 = x0 + length * math.cos(a), y0 - length * math.sin(a)
        cv.polygon([(x0, y0), (x1, y1), (x1 + nx, y1 + ny), (x0 + nx, y0 + ny)], C["darkred"])
    return cv


# ---- sounds ------------------------------------------------------------------------------

def jack_tune(k):
    """The crank's tune, then the pop."""
    notes = k.tone([523, 587, 659, 523, 784, 659], 110, 0.45, 3.0)
    n = k.RATE * 150 // 1000
    pop = [26000 * math.exp(-9 * i / n) * math.sin(2 * math.pi * (900 - 500 * i / n) * i / k.RATE) for i in range(n)]
    return notes + pop


# ---- the word tables ---------------------------------------------------------------------

def table_text(rows):
    return "".join("\t".join(str(c) for c in row) + "\r\n" for row in rows).encode("latin-1")


def word_set():
    text = ""
    for name, stem, more in (("Words", "words", ""), ("Weights", "weights", "0 = WORD\n")):
        text += "[%s]\nMedia = /out/%s.dat\nDescr = /out/%s.idx\nSource = /words/%s.txt\n" % (
            name, stem, stem, stem)
        text += "RowTDT = BSTR\nDefColTDT = BSTR\n" + more + "\n"
    return text


def write_files(k):
    """Every picture, sound and table of the play rooms, through the
    sample's own writer."""
    k.put("pics/play/playroom.bmp", play_room(k).bmp())
    k.put("pics/play/words.bmp", words_room(k).bmp())
    k.put("pics/play/colouring.bmp", colouring_room(k).bmp())
    k.put("pics/play/tent.bmp", tent(k).bmp())
    for kind, _ in STICKERS:
        k.put("pics/play/%s.bmp" % kind, sticker(k, kind).bmp())
    for word, _ in WORDS:
        k.put(card_file(word).lstrip("/"), card(k, word).bmp())
    pic, mp = page(k)
    k.put("pics/play/page.bmp", pic.bmp())
    k.put("pics/play/pagemap.bmp", mp.bmp())
    k.put("pics/play/crayon.bmp", k.Canvas(8, 8, k.C["key"]).bmp())
    for colour in POT_COLOURS:
        k.put("pics/play/pot_%s.bmp" % colour, pot(k, colour).bmp())
    k.put("pics/play/potring.bmp", pot_ring(k).bmp())
    w, h = JACK[2] - JACK[0] + 1, JACK[3] - JACK[1] + 1
    jack, _ = rlm([(jack_frame(k, i), STEP, True) for i in range(FRAMES)], k.PALETTE, w, h)
    k.put("pics/play/jack.rlm", jack)
    k.put("sfx/jack.wav", k.wav(jack_tune(k)))
    k.put("sfx/pop.wav", k.wav(k.tone([880, 1320], 60, 0.4)))
    k.put("pics/play/chosen.bmp", chosen_ring(k).bmp())
    for word, _ in WORDS:
        k.put("pics/play/word_%s.bmp" % word, big_word(k, word).bmp())
        k.put("sfx/words/%s.wav" % word, k.voice(word.lower()))
    # A chime as the page goes out, then the voice.
    k.put("sfx/printed.wav", k.wav(k.tone([523, 659, 784], 90, 0.4) + k.voice_samples("Your picture is printed!")))
    k.put("sfx/noprinter.wav", k.voice("There is no printer here."))
    k.put("sfx/clickcard.wav", k.voice("Click a card!"))
    k.put("words/words.ini", word_set())
    k.put("words/words.txt", table_text([(word, "x", card_file(word)) for word, _ in WORDS]))
    k.put("words/weights.txt", table_text([(weight,) for _, weight in WORDS]))


# ---- the value base ----------------------------------------------------------------------

HOT = ["OnLButtonDown", "OnLButtonUp", "OnLDoubleClick", "OnRButtonDown", "OnRButtonUp", "OnRDoubleClick"]
XY = "void, int x, int y"


def add_rooms(k, vb, garden, room, door_to, sprite_at):
    """The play rooms in the value base: the kinds they use, the tent in the
    garden and the three rooms. room, door_to and sprite_at are the
    sample's own makers of rooms, doors and sprites."""

    def put_values(p, pairs):
        """Keys of an object, each given once: a key the maker wrote
        already takes the new value."""
        keys = vb.section(p)
        for key, value in pairs:
            for n, (name, _) in enumerate(keys):
                if name == key:
                    keys[n] = (key, value)
                    break
            else:
                keys.append((key, value))

    t = "/Templates/"
    kinds = {
        "Animation": [(e, XY) for e in HOT] + [(e, "void") for e in ("OnStart", "OnStop", "OnPreStart", "OnPreStop")]
                     + [("OnInterrupt", "void, int* itime")],
        "Decoration": [(e, XY) for e in HOT],
        "Paint": [(e, XY) for e in HOT],
    }
    for kind, handlers in kinds.items():
        p = vb.container(t, kind)
        vb.value(p, "Type", "str:" + kind)
        for h, d in handlers:
            vb.value(p, h + " Descr", "str:" + d)
    g = "/Globals/"
    vb.value(g, "WordSet", "str:" + WORD_SET)
    vb.value(g, "Sticker", "str:/pics/play/star.bmp")
    vb.value(g, "Stickers", "long:0")
    vb.value(g, "ChosenX", "long:%d" % (STICKERS[0][1] - 4))
    vb.value(g, "PotColour", "long:%d" % k.C[POT_COLOURS[0]])
    vb.value(g, "PotY", "long:%d" % POTS_Y0)
    vb.value(g, "PrintDone", "long:0")

    def click_to(p, target):
        vb.value(p, "Target", "str:" + target)
        vb.script(p, "OnLButtonDown", XY, """
str To;
PlaySoundCh("/sfx/click.wav", 1);
if GetStr("Target", To) then GoToView(To, 0, 0);
""")

    tent_ = sprite_at(garden, "Tent", TENT, "/pics/play/tent.bmp")
    click_to(tent_, "PlayRoom")
    # The play rooms are played with empty hands: a key carried in hand
    # would turn every click in there into a try of the key, which nothing
    # answers (the board and the page need the click's place). It goes back
    # into the bag at the tent, and the child goes in.
    vb.script(tent_, "OnCombine", "void, item SelectedItem", """
str To;
InvRemove(SelectedItem);
InvAdd(SelectedItem);
PlaySoundCh("/sfx/click.wav", 1);
if GetStr("Target", To) then GoToView(To, 0, 0);
""")

    # The play room: the jack-in-the-box, the sticker board, the doors.
    bl, bt, _, _ = BOARD
    play = room("PlayRoom", "/pics/play/playroom.bmp", """Stickers = 0;
if FileExist("%s") then LoadDecoration("Board", "%s", Stickers);
Move("Chosen", ChosenX, %d);
""" % (STICKER_FILE, STICKER_FILE, STICKER_Y - 4))
    # The view steps its animations on its periodic update.
    vb.value(play, "AutoUpdate", "long:40")
    door_to(play, "GardenDoor", PLAY_GARDEN_DOOR, "Garden")
    door_to(play, "WordsDoor", WORDS_DOOR, "Words")
    door_to(play, "PaintDoor", PAINT_DOOR, "Colouring")
    jack = vb.container(play, "Jack")
    put_values(jack, [("Template", "str:Animation"), ("ImageName", "str:/pics/play/jack.rlm"),
                      ("Pos", "rect:%d, %d, %d, %d" % JACK), ("TColor", "long:0"), ("Active", "long:1"),
                      ("Visible", "long:1"), ("Solid", "long:1"), ("ZOrder", "long:20"), ("SndObj", "str:JackTune"),
                      ("AutoDelay", "long:1000")])
    vb.script(jack, "OnLButtonDown", XY, "PlayAnimation(1);")
    # The tune starts once the animation waits for it; without a report of
    # its start (no sound) the jack pops up a second after the click.
    vb.script(jack, "OnStart", "void", 'SetTime("JackTune", 0);\nActivate("JackTune", true);')
    # Enter, Space or Escape while the tune plays: the jack is up at once.
    vb.script(play, "Skip", "void", """if IsActive("JackTune") then {
  Activate("JackTune", false);
  PlayAnimation("Jack", 0);
  SetObjFrame("Jack", -1);
}""")
    tune = vb.container(play, "JackTune")
    put_values(tune, [("Template", "str:Sound"), ("FileName", "str:/sfx/jack.wav"), ("Active", "long:0")])

    board = vb.container(play, "Board")
    put_values(board, [("Template", "str:Decoration"), ("Pos", "rect:%d, %d, %d, %d" % BOARD), ("TColor", "long:0"),
                       ("Active", "long:1"), ("Visible", "long:1"), ("Solid", "long:1"), ("ZOrder", "long:20")])
    # A click on a sticker takes it off again; anywhere else the chosen
    # sticker goes on, centred on the click but wholly on the board: near
    # an edge it moves in, as the board draws nothing past its own edges.
    # (The game reads the right button as the left one, so a child needs
    # no other.)
    far_x, far_y = BOARD[2] - bl + 1 - STICKER_SIZE, BOARD[3] - bt + 1 - STICKER_SIZE
    vb.script(board, "OnLButtonDown", XY, """
str Took;
int PutX;
int PutY;
if GetDecoration("Board", x - %d, y - %d, Took) then {
  Stickers = Stickers - 1;
} else {
  PutX = x - %d;
  PutY = y - %d;
  if PutX < 0 then PutX = 0;
  if PutY < 0 then PutY = 0;
  if PutX > %d then PutX = %d;
  if PutY > %d then PutY = %d;
  AddDecoration("Board", PutX, PutY, Sticker);
  Stickers = Stickers + 1;
}
PlaySoundCh("/sfx/pop.wav", 1);
SaveDecoration("Board", "%s", Stickers);
""" % (bl, bt, bl + STICKER_SIZE // 2, bt + STICKER_SIZE // 2, far_x, far_x, far_y, far_y,
       STICKER_FILE))
    # The ring around the chosen sticker; it takes no clicks.
    x0 = STICKERS[0][1] - 4
    put_values(sprite_at(play, "Chosen", (x0, STICKER_Y - 4, x0 + STICKER_SIZE + 7, STICKER_Y + STICKER_SIZE + 3),
                         "/pics/play/chosen.bmp"), [("Active", "long:0"), ("ZOrder", "long:15")])
    for kind, x in STICKERS:
        s = sprite_at(play, "Pick" + kind.capitalize(), (x, STICKER_Y, x + STICKER_SIZE - 1,
                                                        STICKER_Y + STICKER_SIZE - 1), "/pics/play/%s.bmp" % kind)
        vb.script(s, "OnLButtonDown", XY, """Sticker = "/pics/play/%s.bmp";
ChosenX = %d;
Move("Chosen", ChosenX, %d);
PlaySoundCh("/sfx/click.wav", 1);
SaveGame();""" % (kind, x - 4, STICKER_Y - 4))

    # The word game: five cards of the rows TSChooseWords draws by weight.
    # The deal is the five rows, kept with the player (the array "CardRows"
    # is saved with the game): every card's picture and the word its click
    # shows and says come from its row, so what a card shows and what it
    # says are one deal, also back in the room, after a restart and after a
    # load, where the cards the room was built with would otherwise stand.
    # The room's call, "CLICK A CARD", is said as the child comes in, on
    # the channel of the cards' words, so a card clicked meanwhile is heard
    # alone.
    words = room("Words", "/pics/play/words.bmp", """if DBDef(WordSet) then {
  TblDef(WordSet, "Words", "");
  TblDef(WordSet, "Weights", "");
}
if ArrDef("CardRows", "int", 5) then {
  Exec("Deal");
} else {
  Exec("ShowCards");
}
PlaySoundCh("/sfx/clickcard.wav", 1);
""")
    vb.value(words, "Deal Descr", "str:void")
    vb.script(words, "Deal", "void", """
str Rows;
int i;
Rows = TSChooseWords(WordSet, "Words", "Weights", 1);
i = 0;
while i < 5 do {
  ArrSetInt("CardRows", i, AToI(GetWord(Rows, i, ",")));
  i = i + 1;
}
Exec("ShowCards");
SetObjVisible("BigWord", false);
""")
    vb.value(words, "ShowCards Descr", "str:void")
    vb.script(words, "ShowCards", "void", """
int i;
int Row;
i = 0;
while i < 5 do {
  if ArrGetInt("CardRows", i, Row) then SetObjImage("Card" + IToA(i + 1), TblGetText(WordSet, "Words", Row, 2));
  i = i + 1;
}
""")
    # A card's word, large, and said aloud.
    put_values(sprite_at(words, "BigWord", BIG_WORD, "/pics/play/word_CAT.bmp"),
               [("Active", "long:0"), ("Visible", "long:0")])
    for i, x in enumerate(CARD_X):
        c = sprite_at(words, "Card%d" % (i + 1), (x, CARD_Y, x + CARD_W - 1, CARD_Y + CARD_H - 1),
                      card_file(WORDS[i][0]))
        vb.value(c, "Index", "long:%d" % i)
        vb.script(c, "OnLButtonDown", XY, """
int i;
int Row;
str Word;
if GetInt("Index", i) then if ArrGetInt("CardRows", i, Row) then {
  Word = TblGetText(WordSet, "Words", Row, 0);
  SetObjImage("BigWord", "/pics/play/word_" + Word + ".bmp");
  SetObjVisible("BigWord", true);
  PlaySoundCh("/sfx/words/" + Word + ".wav", 1);
}
""")
    deal = vb.container(words, "NewWords")
    put_values(deal, [("Template", "str:HotSpot"), ("Pos", "rect:%d, %d, %d, %d" % DEAL), ("Active", "long:1"),
                      ("Visible", "long:1"), ("ZOrder", "long:10")])
    # A new deal is kept at once, as a sticker or a pot chosen is.
    vb.script(deal, "OnLButtonDown", XY, 'PlaySoundCh("/sfx/click.wav", 1);\nExec("/Deal");\nSaveGame();')
    door_to(words, "Back", BACK_DOOR, "PlayRoom")

    # The colouring page: a pot chooses the colour, a click fills a region.
    colouring = room("Colouring", "/pics/play/colouring.bmp", """PaintSetMap("Page", "PageMap");
PaintSetFillPattern("Page", "Crayon", %d);
PaintSelectFill("Page");
PaintSetColor("Page", PotColour);
Move("PotRing", %d, PotY - 4);
if FileExist("%s") then PaintLoadImage("Page", "%s");
""" % (k.C["key"], POTS_X - 4, PAGE_FILE, PAGE_FILE))
    door_to(colouring, "Back", PAINT_BACK, "PlayRoom")
    pg = vb.container(colouring, "Page")
    put_values(pg, [("Template", "str:Paint"), ("ImageName", "str:/pics/play/page.bmp"),
                    ("Pos", "rect:%d, %d, %d, %d" % PAGE), ("TColor", "long:0"), ("Active", "long:1"),
                    ("Visible", "long:1"), ("ZOrder", "long:20")])
    # The page fills on the press; the release keeps what was painted.
    vb.script(pg, "OnLButtonUp", XY, 'PaintSaveImage("Page", "%s");' % PAGE_FILE)
    printer = vb.container(colouring, "Printer")
    put_values(printer, [("Template", "str:HotSpot"), ("Pos", "rect:%d, %d, %d, %d" % PRINT_SIGN),
                         ("Active", "long:1"), ("Visible", "long:1"), ("ZOrder", "long:10")])
    # Without a printer the sign says so instead of promising a page. One
    # page a print: the clicks of the next seconds, while the page goes
    # out and the sign says so, print nothing more (a click the game took
    # while it printed comes after the print).
    vb.script(printer, "OnLButtonDown", XY, """
if Time() > PrintDone then {
  if HavePrinter() then {
    Print("Page");
    SetExamineText("Your picture is printed!", "/sfx/printed.wav");
  } else {
    SetExamineText("There is no printer here.", "/sfx/noprinter.wav");
  }
  PrintDone = Time() + %d;
}
""" % PRINT_PAUSE)
    for name, image, size in (("PageMap", "/pics/play/pagemap.bmp", (PAGE[2] - PAGE[0], PAGE[3] - PAGE[1])),
                              ("Crayon", "/pics/play/crayon.bmp", (7, 7))):
        put_values(sprite_at(colouring, name, (0, 0) + size, image), [("Visible", "long:0"), ("Active", "long:0")])
    for i, colour in enumerate(POT_COLOURS):
        y = POTS_Y0 + i * 52
        s = sprite_at(colouring, "Pot" + colour.capitalize(), (POTS_X, y, POTS_X + POT - 1, y + POT - 1),
                      "/pics/play/pot_%s.bmp" % colour)
        vb.value(s, "Colour", "long:%d" % k.C[colour])
        # The ring moves to the pot, and the game keeps the choice.
        vb.script(s, "OnLButtonDown", XY, """
int c;
if GetInt("Colour", c) then {
  PaintSetColor("Page", c);
  PotColour = c;
}
PotY = %d;
Move("PotRing", %d, PotY - 4);
PlaySoundCh("/sfx/click.wav", 1);
SaveGame();
""" % (y, POTS_X - 4))
    put_values(sprite_at(colouring, "PotRing", (POTS_X - 4, POTS_Y0 - 4, POTS_X + POT + 3, POTS_Y0 + POT + 3),
                         "/pics/play/potring.bmp"), [("Active", "long:0"), ("ZOrder", "long:15")])
