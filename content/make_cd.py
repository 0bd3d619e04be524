#!/usr/bin/env python3
"""Makes the sample game's installation CD from an assembled installation.

    make_cd.py BUILD INSTALL CD [--project FILE] [--name NAME]

BUILD is the build folder (apps/setup, apps/uninstaller, hosttools/packwrite;
it also keeps the screens' pak, cd-screens/NAME/dlg.pak, for every CD of a
game's name made from it), INSTALL an installation that content/assemble.py
filled, CD the folder to fill (made when missing). Like the assembly, each
step runs only when what it makes is missing or older than what it is made
from, and every file is written beside its name and renamed into place. A
CD made in the folder of an earlier one replaces it: what the earlier one's
install.ini lists and this one does not hold (another game's program and
project, say) is removed; nothing else in the folder is touched.

The project is the one INSTALL's Tool.ini names ([main] autoload, a .qpj
file in INSTALL), and the CD's Tool.ini starts the game as INSTALL's does
(autorun): a teacher's own project in an installation of its own makes its
own CD. --project FILE puts FILE on the CD under the project's name instead
(the sample's assembly ships the project as built, not as the tool left it).
--name NAME names the game on the CD in place of "Marbleby": the folder the
installer offers (Games\\NAME), the group of its links, the links, the
program (NAME.exe), its entry for removal and the installer's and the game's
messages, so that another game installs beside the sample, not over it. A
name is letters, digits, "-" and "_". A game of another name than the
sample's is named on every screen, in the licence, on the sign and under
the title of the intro and in the credits it plays as it ends, in words
that fit any game (GAME_WORDS below, where a
teacher writes the game's own). An installation that plays another project
than sample.qpj (a teacher's own game) needs --name, and a name other than
the sample's: without one nothing is made, as its CD would install that
game in the sample's folder and group, in its place. The sample's CD takes
the intro and the credits from INSTALL as they are, so INSTALL must hold
the sample's own: one whose assembly drew another game's words into them
is refused until the assembly draws the sample's again.

What the CD holds:

    setup            the installer: run it in this folder, `./setup`
                     (under a drive map that has this folder as D:,
                     `./setup 'D:\\'`)
    install.ini      the installer's script, with the size of every file
                     it copies (setup measures them again in memory and
                     never writes on the CD): Welcome, License, SelectDir
                     (with Browse), SelectWindow (passed: one install type),
                     SelectGroup, the progress window and the question
                     whether to play now; the shortcuts, the uninstaller's
                     entry and its messages
    autorun.ini      [Config] File = NAME.ini, EXE = NAME
    license.txt      the text of the License screen
    dlg.pak          the screens' pictures, the buttons, the scroll bars'
                     and the folder tree's pictures, the font and the
                     palette picture (mounted as pak:\\ while setup runs)
    Tool.ini         the game's configuration as setup's template: setup
                     points [FS] /CD/ at Packs/ on the CD and /HDD/ at the
                     installation, and every other mount goes through one
                     of those two
    Packs/Pack2.pak  the rooms' pictures, the sounds and the intro's animations
                     (pics\\, sfx\\, anim\\; another game's intro and
                     credits drawn here), which the game reads from the
                     CD; the game starts only where it finds this file
    NAME.exe         the game, uninst.exe the uninstaller, and the game's
                     files that go onto the hard disk: the project,
                     blank.ini, silence.wav, SignIn\\, curs\\, words\\,
                     Game Interface\\, Tool Interface\\ (not the players'
                     folder out\\: the game makes it at the first sign-in,
                     and it holds the players' files alone, which the
                     uninstaller keeps when the parent says so)

Every screen is an 8-bit BMP of 640 x 480 drawn here with ImageMagick in
DejaVu Sans (fonts-dejavu-core); all pictures share the palette of
pal.bmp, which setup takes as its base colours. The texts that setup
draws itself (the folder, the licence, the lists, the files being copied)
use setup.fnt, DejaVu Sans at 13 points rasterised without smoothing.

Places on the 640 x 480 display (a whole-program test clicks them): the
buttons are 120 x 40; Next, OK and "Go on" at 480, 425 (centre 540, 445),
Back and Cancel at 340, 425 (centre 400, 445), Quit, Stop and Pause at
30, 425 (centre 90, 445), Browse at 460, 255 (centre 520, 275). The
question after the copy is a 400 x 200 window at 120, 140: Yes at its
260, 150 (centre 440, 310), No at 20, 150 (centre 200, 310).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from assemble import copy, copy_tree, intro_words, main_settings, newer, place
from make_tool_interface import bmp8

FONTS = "/usr/share/fonts/truetype/dejavu/"
SANS, BOLD = FONTS + "DejaVuSans.ttf", FONTS + "DejaVuSans-Bold.ttf"
W, H = 640, 480

# Colours of the pictures (the palette is made from what they use).
NAVY, CREAM, WHITE, SKY, GRASS, SUN = "#1e2864", "#faf4e4", "#ffffff", "#78befa", "#50b43c", "#ffdc28"
LINE = "#8c96b4"
BUTTONS = {"green": ("#3c9b32", "#50b43c", "#2d7828"), "blue": ("#3c6ed2", "#5a8cf0", "#2d50a0"),
           "red": ("#d24632", "#f05a46", "#a0321e")}
# The colour of what setup draws on the white panels.
TEXT_RGB = "30,40,100"

BUTTON_W, BUTTON_H = 120, 40
PLACES = {"right": (480, 425), "middle": (340, 425), "left": (30, 425), "browse": (460, 255)}
# The question after the copy, centred.
MSG_W, MSG_H = 400, 200


# ---- Drawing ---------------------------------------------------------------------------------

def escape(text):
    """A text as ImageMagick's -annotate and caption: read it literally."""
    return text.replace("\\", "\\\\").replace("%", "%%")


def text_width(s, size, bold):
    """The width in pixels of a line as ImageMagick draws it."""
    out = subprocess.run(["convert", "-font", BOLD if bold else SANS, "-pointsize", str(size), "label:" + escape(s),
                          "-format", "%w", "info:"], check=True, capture_output=True).stdout
    return int(out)


class Picture:
    """The drawing commands of one picture for ImageMagick's convert."""

    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.args = ["-size", "%dx%d" % (w, h), "xc:" + fill]

    def rect(self, x0, y0, x1, y1, fill, radius=0, stroke=None):
        self.args += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth", "2" if stroke else "0"]
        shape = "roundrectangle %d,%d %d,%d %d,%d" % (x0, y0, x1, y1, radius, radius) if radius else \
            "rectangle %d,%d %d,%d" % (x0, y0, x1, y1)
        self.args += ["-draw", shape, "-stroke", "none"]
        return self

    def ellipse(self, cx, cy, rx, ry, fill):
        self.args += ["-fill", fill, "-draw", "ellipse %d,%d %d,%d 0,360" % (cx, cy, rx, ry)]
        return self

    def polygon(self, points, fill):
        self.args += ["-fill", fill, "-draw", "polygon " + " ".join("%d,%d" % p for p in points)]
        return self

    def text(self, x, y, s, size, fill=NAVY, bold=False, width=None, instead=None):
        """A line with its top-left corner at x, y, at most width pixels wide
        (to the picture's right margin when not given): a line too wide (a
        game's long name in it) is drawn smaller until it fits, down to 12
        points, below which the line instead is drawn, if there is one."""
        width = width or self.w - 20 - x
        fitted = size
        while fitted > 12 and text_width(s, fitted, bold) > width:
            fitted -= 1
        if instead and text_width(s, fitted, bold) > width:
            s, fitted = instead, size
        size = fitted
        self.args += ["-gravity", "NorthWest", "-font", BOLD if bold else SANS, "-pointsize", str(size), "-fill",
                      fill, "-annotate", "%+d%+d" % (x, y), escape(s)]
        return self

    def paragraph(self, x, y, width, s, size=17, fill=NAVY):
        """Text wrapped at width pixels, its top-left corner at x, y."""
        self.args += ["(", "-size", "%dx" % width, "-background", "none", "-font", SANS, "-pointsize", str(size),
                      "-fill", fill, "caption:" + escape(s), ")", "-geometry", "+%d+%d" % (x, y), "-composite"]
        return self

    def panel(self, x0, y0, x1, y1):
        """A white field with a thin border, where setup draws."""
        return self.rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, WHITE, 4, LINE)

    def render(self, path):
        subprocess.run(["convert"] + self.args + ["-depth", "8", "png24:" + path], check=True)


def screen(game, title, body=None, body_width=560):
    """The look every screen shares: the sky with the game's name, what it
    is and the sun, a strip of grass, the cream page with the title and the
    text. game is (name, words)."""
    name, words = game
    p = Picture(W, H, CREAM)
    p.rect(0, 0, W - 1, 95, SKY).ellipse(585, 40, 28, 28, SUN)
    p.ellipse(150, 118, 260, 36, GRASS).ellipse(520, 124, 240, 40, "#46a034").rect(0, 94, W - 1, 100, GRASS)
    p.rect(0, 100, W - 1, H - 1, CREAM)
    p.text(28, 14, name, 44, WHITE, True, 520).text(30, 68, words["about"], 15, NAVY, width=520)
    p.text(40, 112, title, 26, NAVY, True)
    if body:
        p.paragraph(40, 152, body_width, body)
    p.rect(0, 412, W - 1, 414, LINE)
    return p


def centred_button(label, colour, path, tmp):
    """A button strip with the label centred in each column."""
    label_png = os.path.join(tmp, "label.png")
    subprocess.run(["convert", "-background", "none", "-font", BOLD, "-pointsize", "17", "-fill", WHITE,
                    "label:" + escape(label), label_png], check=True)
    lw, lh = (int(v) for v in subprocess.run(["identify", "-format", "%w %h", label_png], check=True,
                                              capture_output=True).stdout.split())
    p = Picture(3 * BUTTON_W, BUTTON_H, CREAM)
    for i, fill in enumerate(BUTTONS[colour]):
        x = i * BUTTON_W
        p.rect(x + 1, 1, x + BUTTON_W - 2, BUTTON_H - 2, fill, 10, NAVY)
    for i in range(3):
        dy = 1 if i == 2 else 0
        p.args += [label_png, "-geometry", "+%d+%d" % (i * BUTTON_W + (BUTTON_W - lw) // 2,
                                                       (BUTTON_H - lh) // 2 + dy), "-composite"]
    p.render(path)


def arrow_picture(direction, path):
    """A scroll button of 16 x 16 in three columns, its arrow pointing."""
    p = Picture(48, 16, CREAM)
    shapes = {"up": [(4, 11), (12, 11), (8, 5)], "down": [(4, 5), (12, 5), (8, 11)],
              "left": [(11, 4), (11, 12), (5, 8)], "right": [(5, 4), (5, 12), (11, 8)]}
    for i, fill in enumerate(BUTTONS["blue"]):
        x = 16 * i
        p.rect(x, 0, x + 15, 15, fill, 3)
        p.polygon([(x + a, b) for a, b in shapes[direction]], WHITE)
    p.render(path)


def thumb_picture(path):
    p = Picture(32, 16, CREAM)
    for i, fill in enumerate(BUTTONS["blue"][:2]):
        p.rect(16 * i, 0, 16 * i + 15, 15, fill, 4, NAVY)
    p.render(path)


def node_picture(path):
    """The tree's buttons, 9 x 9: closed (+) and open (-)."""
    p = Picture(18, 9, WHITE)
    for i in range(2):
        p.rect(9 * i, 0, 9 * i + 8, 8, WHITE, 0, NAVY)
        p.rect(9 * i + 2, 4, 9 * i + 6, 4, NAVY)
    p.rect(4, 2, 4, 6, NAVY)
    p.render(path)


def drive_picture(path):
    p = Picture(16, 16, WHITE)
    p.rect(1, 5, 14, 12, "#9696a0", 2, NAVY).rect(10, 9, 12, 10, GRASS)
    p.render(path)


def folder_picture(path):
    p = Picture(16, 16, WHITE)
    p.rect(1, 3, 7, 6, "#e6b43c").rect(1, 5, 14, 13, SUN, 1, "#a07828")
    p.render(path)


# ---- The screens -----------------------------------------------------------------------------

def screens(name, words):
    """{name: Picture} of every picture of 640 x 480 and the question, for
    the game of the name, in its words."""
    game = (name, words)
    out = {}
    out["welcome"] = screen(
        game, "Welcome!",
        words["welcome"].format(name=name) + "\n\nClick Next to go on. Click Quit to stop; then nothing is "
        "changed.")
    out["license"] = screen(game, "The licence").panel(40, 152, 578, 372)
    p = screen(game, "Where shall %s go?" % name,
               "%s goes into this folder on your hard disk. Click Browse to choose another one, "
               "or Next to take this one." % name)
    p.panel(40, 262, 440, 286)
    out["selectdir"] = p
    p = screen(game, "Choose a folder")
    p.text(40, 152, "Drives and folders:", 15).panel(40, 176, 327, 396)
    p.text(360, 152, "The new folder's name:", 15).panel(360, 176, 600, 198)
    p.text(360, 220, "%s goes to:" % name, 15, instead="The game goes to:").panel(360, 244, 600, 320)
    out["browse"] = p
    p = screen(game, "What shall be installed?")
    p.panel(40, 200, 419, 262)
    p.text(40, 290, "Free on the disk:", 17).text(40, 320, "%s needs:" % name, 17, width=175,
                                                  instead="The game needs:")
    out["selectwindow"] = p
    p = screen(game, "Where in the menu?",
               "%s's links go into this group of your menu of programs. Type another name or "
               "choose one of the groups below." % name)
    p.panel(40, 240, 400, 262).panel(40, 280, 419, 396)
    out["selectgroup"] = p
    out["exit"] = screen(game, "Stop installing?",
                         "If you stop, this installation leaves nothing behind, and a %s that was "
                         "installed before stays as it was. Click Go on to go on installing, or Stop to "
                         "leave it." % name)
    p = screen(game, "%s is being copied" % name, "Please wait a moment.")
    p.text(40, 192, "Copying to:", 15).panel(40, 214, 600, 232)
    p.text(40, 250, "From:", 15).panel(40, 272, 600, 290)
    p.text(40, 314, "Altogether:", 15).panel(40, 336, 600, 360)
    out["progress"] = p
    p = Picture(MSG_W, MSG_H, CREAM)
    p.rect(1, 1, MSG_W - 2, MSG_H - 2, CREAM, 12, NAVY).rect(3, 3, MSG_W - 4, 44, SKY, 10)
    p.ellipse(360, 24, 14, 14, SUN).text(20, 10, "Ready!", 22, WHITE, True)
    out["ready"] = p
    return out


BUTTON_FILES = {"next": ("Next", "green"), "back": ("Back", "blue"), "quit": ("Quit", "red"),
                "browse": ("Browse", "blue"), "ok": ("OK", "green"), "cancel": ("Cancel", "blue"),
                "goon": ("Go on", "green"), "stop": ("Stop", "red"), "pause": ("Pause", "blue"),
                "yes": ("Yes", "green"), "no": ("No", "red")}


# ---- The font --------------------------------------------------------------------------------

def font_file(size=13):
    """setup.fnt: the characters 32 to 126 of DejaVu Sans, unsmoothed as
    the hinter lays them on the pixels; one sheet, one convert run."""
    codes = list(range(33, 127))
    cw, ch, base = 2 * size, 2 * size, size + 1
    args = ["convert", "-size", "%dx%d" % (cw, ch * len(codes)), "xc:black", "+antialias", "-font", SANS,
            "-pointsize", str(size), "-fill", "white"]
    for i, code in enumerate(codes):
        c = {"'": "\\'", "\\": "\\\\"}.get(chr(code), chr(code))
        args += ["-draw", "text 2,%d '%s'" % (i * ch + base, c)]
    raw = subprocess.run(args + ["-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    assert len(raw) == cw * ch * len(codes)

    def ink(i, y, x):
        return raw[(i * ch + y) * cw + x] > 127

    rows = [y for y in range(ch) if any(ink(i, y, x) for i in range(len(codes)) for x in range(cw))]
    top, bottom = rows[0], rows[-1]
    glyphs = {}
    for i, code in enumerate(codes):
        cols = [x for x in range(cw) if any(ink(i, y, x) for y in range(top, bottom + 1))]
        # From the pen's place (or the ink left of it) to a blank column
        # right of the ink, which with the spacing keeps letters apart.
        x0 = min(cols[0], 2)
        glyphs[code] = [[1 if ink(i, y, x) else 0 for x in range(x0, cols[-1] + 2)] for y in range(top, bottom + 1)]
    height = bottom - top + 1
    glyphs[32] = [[0] * (size // 3)] * height
    cell = max(len(g[0]) for g in glyphs.values())
    widths, cells, sheet = [0] * 256, [255] * 256, []
    for i, code in enumerate(sorted(glyphs)):
        widths[code] = len(glyphs[code][0])
        cells[code] = i
        sheet += [r + [0] * (cell - len(r)) for r in glyphs[code]]
    h = bytearray(562)
    h[0:32] = b"Setup font, DejaVu Sans 13pt".ljust(32, b"\0")
    struct.pack_into("<HHhh", h, 32, height, cell, size // 2, 0)
    struct.pack_into("<hhhhh", h, 40, 2, 0, 0, 1, len(glyphs))
    h[50:306] = bytes(widths)
    h[306:562] = bytes(cells)
    return bytes(h) + bmp8(sheet, [(0, 0, 0), (255, 255, 255)])


# ---- Palette ---------------------------------------------------------------------------------

def to_bmps(pngs, colours=240):
    """{name: 8-bit BMP} of the PNGs, all with one palette of at most
    `colours` entries chosen from all of them, and that palette's picture."""
    names = sorted(pngs)
    raw = subprocess.run(["convert"] + [pngs[n] for n in names] +
                         ["-background", CREAM, "-append", "+dither", "-colors", str(colours), "-unique-colors",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    # The page's colour first: setup fills what no picture covers with
    # the palette's first entry.
    cream = bytes.fromhex(CREAM[1:])
    colours_ = [raw[i:i + 3] for i in range(0, len(raw), 3)]
    colours_.sort(key=lambda c: c != cream)
    raw = b"".join(colours_)
    palette = [tuple(c) for c in colours_]
    index = {c: i for i, c in enumerate(colours_)}
    tmp = os.path.dirname(pngs[names[0]])
    pal_png = os.path.join(tmp, "palette.png")
    subprocess.run(["convert", "-size", "%dx1" % len(palette), "-depth", "8", "rgb:-", pal_png],
                   input=raw, check=True)
    out = {}
    for n in names:
        size = subprocess.run(["identify", "-format", "%w %h", pngs[n]], check=True,
                              capture_output=True).stdout.split()
        w, h = int(size[0]), int(size[1])
        px = subprocess.run(["convert", pngs[n], "+dither", "-remap", pal_png, "-depth", "8", "rgb:-"],
                            check=True, capture_output=True).stdout
        rows = [[index[px[i:i + 3]] for i in range(3 * w * y, 3 * w * (y + 1), 3)] for y in range(h)]
        out[n] = bmp8(rows, palette)
    out["pal"] = bmp8([list(range(len(palette)))], palette)
    return out


def dialog_pak(packwrite, target, game):
    """The screens' pak of the game (its name and words): every picture, the
    font and the palette picture."""
    with tempfile.TemporaryDirectory(prefix="mbcd") as tmp:
        pngs = {}
        for name, pic in screens(*game).items():
            pngs[name] = os.path.join(tmp, name + ".png")
            pic.render(pngs[name])
        for name, (label, colour) in BUTTON_FILES.items():
            pngs["b_" + name] = os.path.join(tmp, "b_" + name + ".png")
            centred_button(label, colour, pngs["b_" + name], tmp)
        for d in ("up", "down", "left", "right"):
            pngs["sb_" + d] = os.path.join(tmp, "sb_" + d + ".png")
            arrow_picture(d, pngs["sb_" + d])
        for name, draw in (("thumb", thumb_picture), ("node", node_picture), ("drive", drive_picture),
                           ("folder", folder_picture)):
            pngs[name] = os.path.join(tmp, name + ".png")
            draw(pngs[name])
        os.remove(os.path.join(tmp, "label.png"))
        art = os.path.join(tmp, "pak")
        os.makedirs(art)
        for name, data in to_bmps(pngs).items():
            place(os.path.join(art, name + ".bmp"), data)
        place(os.path.join(art, "setup.fnt"), font_file())
        # Several assemblies from one build (tests run side by side) may
        # make it at once: each writes a name of its own and puts it in place.
        mine = "%s.%d~" % (target, os.getpid())
        subprocess.run([packwrite, "pack", mine, art], check=True, stdout=subprocess.DEVNULL)
        os.replace(mine, target)


# ---- install.ini -----------------------------------------------------------------------------

PAK = "pak:\\"


def pic(name):
    return PAK + name + ".bmp"


def button(key, name, place_):
    x, y = PLACES[place_]
    return '%s = %s "%d %d" 12231' % (key, pic("b_" + name), x, y)


def scroll_bar(key, rect, horizontal=False):
    back, fwd = ("sb_left", "sb_right") if horizontal else ("sb_up", "sb_down")
    return '%s = %s %s %s "%s" 1223 1221' % (key, pic(back), pic(fwd), pic("thumb"), rect)


def edit(rect, text="\"" + TEXT_RGB + "\"", sel="\"255,220,40\""):
    return 'EDIT = "%s" 0 %s %s' % (rect, text, sel)


def listbox(rect):
    return 'LISTBOX = "%s" 0 "255,255,255" "%s" 0' % (rect, TEXT_RGB)


def section(name, lines, background=None, nav=("NEXTBTN", "BACKBTN", "QUITBTN")):
    out = ["[%s]" % name]
    if background:
        out += ["BACKGROUND = %s CENTERED" % pic(background), "FONT = " + PAK + "setup.fnt",
                "COLORTEXT = " + TEXT_RGB, "CAPTION = 0"]
    names = {"NEXTBTN": ("next", "right"), "BACKBTN": ("back", "middle"), "QUITBTN": ("quit", "left")}
    out += [button(k, *names[k]) for k in nav]
    return "\n".join(out + lines) + "\n"


# The sample's name, which --name replaces in the texts.
SAMPLE_NAME = "Marbleby"

UNINSTALL = r"""[Uninstall]
ASKFORUNINSTALL = "Remove Marbleby and all of its parts from this computer?" "Remove Marbleby"
UNINSTALLNOTCOMPLEATED = "Nothing was removed: Marbleby is still installed." "Remove Marbleby"
REMOVEDIRECTORY = "The folder %s still holds files, such as the players' saved games. Remove them too?" "Remove Marbleby"
CANNOTREMOVESHORTCUT = "The link %s cannot be removed." "Remove Marbleby"
UNINSTALLCOMPLEATED = "Marbleby has been removed." "Remove Marbleby"
ERRORNOTSECTION = "The list of Marbleby's files lacks %s." "Remove Marbleby"
"""


def install_ini(files):
    """The script; files are (key, CD source, destination, size) of every
    file setup copies."""
    ready = ('"%s" CENTERED "Marbleby is on your computer now. Shall we play?" "20 70 380 130" "" '
             '"20 135 380 140" 0 "%s" "%s" 0 %s "260 150" 12231 %s "20 150" 12231'
             % (pic("ready"), TEXT_RGB, TEXT_RGB, pic("b_yes"), pic("b_no")))
    text = "; Marbleby's installation CD\n" + "\n".join([
        "[MAIN]", "CAPTION = Marbleby Setup", "DEFAULTFONT = " + PAK + "setup.fnt", "Palfile = " + pic("pal"),
        "[CDS]", "CDNUM = 1", "[DIALOGS]", "STANDART = dlg.pak",
        "[Messages]", "Error = Marbleby Setup",
        "AlreadyRunning = Marbleby is running. Please close it before you install it again.",
        "SetupRunning = Marbleby's setup is running already. Please finish it or quit it first.",
        "UninstallerRunning = Marbleby is being removed from this computer. Please wait until that has finished.",
        "ERR_INSTALLNOTCOMPLETE = \"Marbleby is not installed.\" \"Marbleby Setup\"",
        "ERR_EARLIERKEPT = \"Marbleby is not installed again. The Marbleby that was on this computer before "
        "is kept as it was and plays as before.\" \"Marbleby Setup\"",
        "ERR_INSERTCD = \"Please put the Marbleby CD into its drive, then click OK.\" \"Marbleby Setup\"",
        "LAUNCHGAME = " + ready]) + "\n"
    text += section("Welcome", [], "welcome", ("NEXTBTN", "QUITBTN"))
    text += section("License", ["FILE = license.txt", edit("44 156 574 368", sel="\"255,255,255\""),
                                scroll_bar("SCROLLBARVER", "582 152 597 372"),
                                scroll_bar("SCROLLBARHOR", "40 380 578 395", True)], "license")
    text += section("SelectDir", [button("BROWSEBTN", "browse", "browse"), "DEFPATHPC = Games\\Marbleby",
                                  "DESTRECT = 46 266 436 284"], "selectdir")
    text += section("Browse", [button("OKBTN", "ok", "right"), button("CANCELBTN", "cancel", "middle"),
                               'TREEVIEW = "44 180 310 392" "%s 2" "%s" "255,220,40" "255,255,255" 0 18 16'
                               % (pic("node"), TEXT_RGB),
                               "VT_FIXED = " + pic("drive"), "VT_REMOTE = " + pic("drive"),
                               "VT_DIRECTORY = " + pic("folder"),
                               scroll_bar("SCROLLBARVER", "312 176 327 396"), "RESULTDIRRECT = 364 248 596 316",
                               edit("364 180 596 196")], "browse", ())
    text += section("SelectWindow", [listbox("44 204 400 258"), scroll_bar("SCROLLBAR", "404 200 419 262"),
                                     "FREESPACERECT = 220 292 420 312", "REQUIREDSPACERECT = 220 322 420 342"],
                    "selectwindow")
    text += section("SelectGroup", [edit("44 244 396 258"), listbox("44 284 400 392"),
                                    scroll_bar("SCROLLBAR", "404 280 419 396")], "selectgroup")
    text += section("Exit", [button("RESUMEBTN", "goon", "right"), button("EXITBTN", "stop", "left")], "exit", ())
    text += "\n".join([
        "[Progress]", "BACKGROUND = %s CENTERED" % pic("progress"), "FONT = " + PAK + "setup.fnt",
        "CLRFILL = 80,180,60", "CLREMPTY = 255,255,255", button("EXITBTN", "pause", "left"),
        "DSTRECT = 44 216 596 230", "SRCRECT = 44 274 596 288", "TOTALRECT = 40 336 600 360",
        "COLORTEXT = " + TEXT_RGB,
        "[SelectWindow.InstallTypes]",
        'Full = "All of Marbleby goes onto the hard disk, the pictures and sounds stay on the CD." "40 152 600 196"',
        "[SelectWindow.InstallTypes.Full]",
        "FILES = " + " ".join(f[0] for f in files),
        "[CD1.Common]"] + ['%s = "%s" "%s" "%d"' % f for f in files] + [
        "[Shortcuts.WIN95]", "DEFGROUP = Marbleby", "1.game = Marbleby USERDEFINED\\ 0 0 1",
        '1.uninst = "Remove Marbleby" 0 0 0',
        "[LaunchApplications.WIN95]", "GAME = LAUNCHGAME USERDEFINED\\Marbleby.exe 0 1",
        "[RegisterUninstaller]", "UNINSTALLER = 1.uninst", "FOLDER = USERDEFINED\\", "LIST = Marbleby",
        "KEYNAME = Marbleby"]) + "\n" + UNINSTALL
    return "".join(line + "\r\n" for line in text.split("\n") if line)


# What a CD says about its game, "{name}" standing for the game's name (in
# capitals in the intro and the credits): on the screens below the name
# ("about") and on the first one ("welcome"), in the licence, on the maker's
# sign that the intro begins with and in the credits the game plays as it
# ends (lines of a text, a colour of content/make_sample.py's palette and a
# size, as content/make_intro.py's SAMPLE_WORDS), and as the intro's title
# over its garden. The sample's describe its little house; any other game
# gets GAME_WORDS, which fit every game. Change GAME_WORDS to tell about
# your own. An installation that plays another game than the sample shows
# the intro's and the credits' words too, without the lines that hold the
# name, which only its CD gives (content/assemble.py).
SAMPLE_WORDS = {
    "about": "a little house to explore",
    "welcome": "This puts {name} on your computer: a little house with a garden, a hall and an attic to "
               "explore, a golden key to find and a chest to open.",
    "license": """{name}, the sample game

You may play this game, copy it and give it away, as long as this
text goes with it. It comes without any warranty.

The pictures and sounds were made by the game's own scripts. The
letters on the installer's screens are DejaVu Sans.

Have fun in the little house!
""",
}
GAME_WORDS = {
    "about": "a game to play",
    "welcome": "This puts {name} on your computer, ready to play.",
    "license": """{name}

You may play this game, copy it and give it away, as long as this
text goes with it. It comes without any warranty.

The letters on the installer's screens are DejaVu Sans.

Have fun!
""",
    "sign": [("{name}", "gold", 8), ("A GAME TO PLAY", "white", 4)],
    "title": "{name}",
    "credits": [("{name}", "gold", 7), ("THANK YOU FOR PLAYING!", "star", 4)],
}

TOOL_INI = r"""; Marbleby's configuration. setup writes /CD/ (the CD's Packs folder)
; and /HDD/ (the installation), and the speed entries.
[main]
autoload=sample.qpj
autorun=Intro
CrashLog=1
Slow=0
[Messages]
Error=Marbleby
AlreadyRunning=Marbleby is running already.
SetupRunning=Marbleby is being installed. Please wait until the installation has finished, then click Retry.
UninstallerRunning=Marbleby is being removed from this computer, so it cannot start now.
CDNotFound=Please put the Marbleby CD into its drive, then click Retry.
SoundUnavailable=No sound output could be opened.
CannotSwitchVideoMode=The display cannot show 640 x 480.
BadInstall=The game's project is missing or damaged. Please install Marbleby again.
[FS]
/CD/=Trans, X:\Packs/
/HDD/=Trans, .\
/CD/Pack2/=Pack, /CD/Pack2.pak
/pics/=Trans, /CD/Pack2/pics/
/sfx/=Trans, /CD/Pack2/sfx/
/anim/=Trans, /CD/Pack2/anim/
/SignIn/=Trans, /HDD/SignIn/
/curs/=Trans, /HDD/curs/
/words/=Trans, /HDD/words/
/Game Interface/=Trans, /HDD/Game Interface/
/Tool Interface/=Trans, /HDD/Tool Interface/
/out/=Trans, /HDD/out/
"""

# Folders of the installation that go onto the hard disk, and single files
# (the first stands for the project that Tool.ini's autoload names).
TREES = ["SignIn", "curs", "words", "Game Interface", "Tool Interface"]
FILES = ["sample.qpj", "blank.ini", "silence.wav"]
# Folders that the game reads from the CD, in Packs/Pack2.pak.
PACKED = ["pics", "sfx", "anim"]


def tree_files(root, rel):
    out = []
    for folder, dirs, names in os.walk(os.path.join(root, rel)):
        dirs.sort()
        for n in sorted(names):
            if not n.endswith(".new~"):
                out.append(os.path.relpath(os.path.join(folder, n), root))
    return out


def windows(rel):
    return rel.replace("/", "\\")


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    place(path, data)
    return True


def named(text, name):
    """The sample's name in the text replaced by the game's."""
    return text.replace(SAMPLE_NAME, name)


# The scripts that draw another game's intro and credits.
ANIM_SOURCES = ["make_intro.py", "make_sample.py", "rlm.py"]
HERE = os.path.dirname(os.path.abspath(__file__))


def earlier_cd(cd):
    """The files an earlier CD in the folder holds for setup to copy, as its
    install.ini lists them (Windows paths relative to the CD), and the
    game's name its autorun.ini gives; an empty set and None where there is
    none."""
    listed, name, section = set(), None, ""
    for ini in ("install.ini", "autorun.ini"):
        path = os.path.join(cd, ini)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                line = line.strip()
                if line.startswith("["):
                    section = line.lower()
                elif section == "[cd1.common]":
                    m = re.match(r'[^=]*=\s*"([^"]+)"', line)
                    if m:
                        listed.add(m.group(1))
                elif section == "[config]" and re.match(r"exe\s*=", line, re.I):
                    name = line.split("=", 1)[1].strip()
    return listed, name


def remove_earlier(cd, listed):
    """Removes the files of the list (Windows paths relative to the CD) that
    lie in the CD's folder, and the folders that leaves empty; nothing
    outside the folder, and no link. The count of files removed."""
    root = os.path.realpath(cd)
    gone = 0
    for rel in sorted(listed):
        parts = rel.replace("\\", "/").split("/")
        if not rel or os.path.isabs(rel) or any(p in ("", ".", "..") for p in parts):
            continue
        path = os.path.join(root, *parts)
        inside = os.path.realpath(os.path.dirname(path))
        if os.path.islink(path) or not os.path.isfile(path) or not (inside == root or inside.startswith(root + os.sep)):
            continue
        os.remove(path)
        gone += 1
        folder = os.path.dirname(path)
        while folder != root and not os.listdir(folder):
            os.rmdir(folder)
            folder = os.path.dirname(folder)
    return gone


def game_animations(name, words):
    """{path below the pak: bytes} of the intro's and the credits'
    animations of a game not the sample, in its words."""
    from make_intro import anim_files, animations, named_words
    return anim_files(animations(named_words(words, name)))


def main():
    usage = "usage: make_cd.py BUILD INSTALL CD [--project FILE] [--name NAME]"
    args, options = [], {"--project": None, "--name": None}
    rest = sys.argv[1:]
    while rest:
        if rest[0] in options:
            if len(rest) < 2:
                sys.exit(usage)
            options[rest[0]] = rest[1]
            rest = rest[2:]
        else:
            args.append(rest.pop(0))
    if len(args) != 3:
        sys.exit(usage)
    name = options["--name"]
    if name is not None and not re.fullmatch(r"[A-Za-z0-9_-]{1,32}", name):
        sys.exit("make_cd.py: the name %r is not a game's name: 1 to 32 letters, digits, '-' or '_'" % name)
    source = os.path.abspath(options["--project"]) if options["--project"] else None
    build, install, cd = (os.path.abspath(a) for a in args)
    project, autorun = main_settings(install)
    if project.lower() != "sample.qpj" and (name is None or name.lower() == SAMPLE_NAME.lower()):
        # Under the sample's name (folders and groups are named without
        # regard to case) the CD would install this other game into the
        # sample's folder and group, in its place.
        said = "" if name is None else ", not the sample's (%s)" % name
        sys.exit("make_cd.py: %s plays %s, not the sample, so its CD needs a name of its own%s: "
                 "give it with --name NAME (letters, digits, '-' and '_'), as in\n"
                 "    python3 content/make_cd.py %s %s %s --name MyGame"
                 % ((install, project, said) + tuple(args)))
    name = name or SAMPLE_NAME
    sample = name.lower() == SAMPLE_NAME.lower()
    words = SAMPLE_WORDS if sample else GAME_WORDS
    if sample and intro_words(install) != "sample":
        # Its intro and credits would say another game's words on the
        # sample's CD.
        sys.exit("make_cd.py: %s's intro and credits were drawn for another game than the sample; "
                 "the assembly draws the sample's again: scripts/play.sh assemble BUILD %s" % (install, args[1]))
    exe = name + ".exe"
    # The file that goes onto the CD under the project's name.
    source = source or os.path.join(install, project)
    if not os.path.exists(source):
        sys.exit("make_cd.py: %s is missing" % source)
    files_ = [project] + FILES[1:]
    progs = {name: os.path.join(build, rel) for name, rel in
             (("setup", "apps/setup"), ("uninst.exe", "apps/uninstaller"), ("packwrite", "hosttools/packwrite"))}
    progs[exe] = os.path.join(install, "game")
    for prog in progs.values():
        if not os.path.exists(prog):
            sys.exit("make_cd.py: %s is not built" % prog)
    # What an earlier CD in the folder holds, which this one replaces.
    earlier, earlier_name = earlier_cd(cd)
    os.makedirs(os.path.join(cd, "Packs"), exist_ok=True)
    did = []

    # The screens depend on nothing of the installation but the game's
    # name: the build keeps one copy for every CD of that name made from it.
    screens_pak = os.path.join(build, "cd-screens", name, "dlg.pak")
    if newer([os.path.abspath(__file__), SANS, BOLD, progs["packwrite"]], screens_pak):
        os.makedirs(os.path.dirname(screens_pak), exist_ok=True)
        dialog_pak(progs["packwrite"], screens_pak, (name, words))
        did.append("screens")
    # By its bytes: every name's pak is of one size.
    with open(screens_pak, "rb") as f:
        if write_if_changed(os.path.join(cd, "dlg.pak"), f.read()):
            did.append("dlg.pak")

    packed = [f for t in PACKED for f in tree_files(install, t)]
    pak = os.path.join(cd, "Packs", "Pack2.pak")
    # Another game's intro and credits name it: drawn here, in place of
    # the installation's.
    drawn = [] if sample else [os.path.abspath(__file__)] + [os.path.join(HERE, f) for f in ANIM_SOURCES]
    if newer([os.path.join(install, f) for f in packed] + drawn, pak) or earlier_name != name:
        with tempfile.TemporaryDirectory(prefix="mbcd") as tmp:
            for f in packed:
                os.makedirs(os.path.dirname(os.path.join(tmp, f)), exist_ok=True)
                shutil.copyfile(os.path.join(install, f), os.path.join(tmp, f))
            if not sample:
                for rel, data in game_animations(name, words).items():
                    os.makedirs(os.path.dirname(os.path.join(tmp, rel)), exist_ok=True)
                    place(os.path.join(tmp, rel), data)
            subprocess.run([progs["packwrite"], "pack", pak, tmp], check=True, stdout=subprocess.DEVNULL)
        did.append("Pack2.pak")

    copied = sum(copy(progs[n], os.path.join(cd, n)) for n in ("setup", "uninst.exe", exe))
    copied += sum(copy_tree(os.path.join(install, t), os.path.join(cd, t)) for t in TREES)
    # By its bytes: the played project and the built one can be of one size,
    # and either may be the newer.
    with open(source, "rb") as f:
        copied += write_if_changed(os.path.join(cd, project), f.read())
    copied += sum(copy(os.path.join(install, f), os.path.join(cd, f)) for f in FILES[1:])
    if copied:
        did.append("%d files" % copied)

    # Every file setup copies: the programs and the configuration first,
    # then the game's files in their folders.
    files = [("1.game", exe, "USERDEFINED\\"), ("1.uninst", "uninst.exe", "USERDEFINED\\"),
             ("1.tool", "Tool.ini", "USERDEFINED\\")]
    rest = files_ + [f for t in TREES for f in tree_files(install, t)]
    for i, rel in enumerate(rest):
        folder = os.path.dirname(rel)
        files.append(("1.f%02d" % i, windows(rel), "USERDEFINED\\" + (windows(folder) + "\\" if folder else "")))
    if len(files) > 255:
        sys.exit("make_cd.py: %d files are more than an install type can list" % len(files))
    texts = {"autorun.ini": named("[Config]\r\nFile = Marbleby.ini\r\nEXE = Marbleby\r\n", name).encode("latin-1"),
             "license.txt": words["license"].format(name=name).replace("\n", "\r\n").encode("latin-1"),
             "Tool.ini": named(TOOL_INI, name).replace("autoload=sample.qpj", "autoload=" + project)
                                 .replace("autorun=Intro", "autorun=" + autorun).replace("\n", "\r\n").encode("latin-1")}
    did += [n for n, data in texts.items() if write_if_changed(os.path.join(cd, n), data)]
    # What an earlier CD put here and this one does not hold (another
    # game's program and project, files no longer in the installation)
    # goes, before the script that names this CD's files replaces the
    # earlier one's: a run stopped before that finds the list again.
    gone = remove_earlier(cd, earlier - {src for _, src, _ in files})
    if gone:
        did.append("%d files of the earlier CD removed" % gone)
    # The script last, with the sizes of the files as they now lie on the
    # CD, so that setup has nothing to note on it.
    sized = [(key, src, dest, os.path.getsize(os.path.join(cd, src.replace("\\", os.sep)))) for key, src, dest in files]
    if write_if_changed(os.path.join(cd, "install.ini"), named(install_ini(sized), name).encode("latin-1")):
        did.append("install.ini")
    print("%s: %s" % (cd, ", ".join(did) if did else "up to date"))


if __name__ == "__main__":
    main()
