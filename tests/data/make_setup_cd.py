#!/usr/bin/env python3
"""Writes a small installation CD for whole-program runs of setup.

Usage: make_setup_cd.py <folder> <uninstaller> <game>

<uninstaller> and <game> are programs of the build (the uninstaller and a
stand-in for the game); they go onto the CD as uninst.exe and Marbleby.exe,
executable, so that setup installs them like any other file.

What the CD holds (every picture an 8-bit BMP with a palette of 16 colours,
written here from the BMP layout; the paks in the pack-file layout of
make_pack.py; the font in the layout of fonts/make_fonts.py):

    install.ini      the installer's script (below)
    autorun.ini      [Config] File and EXE: the product-path ini's name and
                     the game's program name
    license.txt      the text of the License screen
    dlg.pak          the screens' pictures, the font and the palette file
                     (mounted as pak:\\ while setup runs)
    art.pak          the picture behind the screens (mounted as pak1:\\)
    Tool.ini         the engine configuration's template, also copied as a
                     file of the installation
    Marbleby.exe     the game's stand-in
    uninst.exe       the uninstaller
    data/empty.dat   0 bytes
    data/big.dat     70,000 bytes: two whole copy steps and a part
    data/even.dat    65,536 bytes: exactly two copy steps
    notes.txt        a file of the per-platform list CD1.WIN95

Every screen is a 300 x 200 picture centred on a 640 x 480 display, so its
top-left corner is 170, 140; its buttons are 20 x 10: Next, Exit and a
message window's first button at 250, 170 within it, Back and Resume at 130,
170, Browse at 190, 170, Quit and a message window's second button at 10,
170. The progress window (300 x 100) lies at 170, 190 with its pause button
at 10, 80 within it, so a click at the Next position never lands on it.
"""
import os
import shutil
import stat
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Run at test time from the source tree, which it leaves as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "fonts"))
import make_pack  # noqa: E402
import make_fonts  # noqa: E402

PALETTE = [(16 * i, 255 - 16 * i, (40 * i) % 256) for i in range(16)]


def picture(w, h, pixel):
    rows = [[pixel(x, y) for x in range(w)] for y in range(h)]
    return make_fonts.bmp8(rows, PALETTE)


def block_font():
    """Every character a 6 x 9 cell of ink in rows 1 to 6, columns 0 to 4."""
    rows = [[1 if 1 <= y <= 6 and x <= 4 else 0 for x in range(make_fonts.CELL)] for y in range(make_fonts.HEIGHT)]
    head = make_fonts.header(1, [6] * 256, [0] * 256, 6)
    return head + make_fonts.bmp8(rows, [(0, 0, 0), (255, 255, 255)])


def pack(files):
    """A pack file of {name: bytes} in make_pack.py's layout."""
    names = sorted(files, key=make_pack.word_of)
    dir_size = len(make_pack.directory([(make_pack.word_of(n), 0, 0) for n in names]))
    offset, words, body = 40 + dir_size, [], b""
    for n in names:
        words.append((make_pack.word_of(n), offset, len(files[n])))
        body += files[n]
        offset += len(files[n])
    return make_pack.header(len(names), dir_size) + make_pack.directory(words) + body


def dialog_files():
    return {
        "pal.bmp": picture(4, 4, lambda x, y: (x + 4 * y) % 16),
        "screen.bmp": picture(300, 200, lambda x, y: 1 + ((x // 10) + (y // 10)) % 6),
        "progress.bmp": picture(300, 100, lambda x, y: 7 + (x // 25) % 3),
        "button.bmp": picture(20, 10, lambda x, y: 10 + (x + y) % 3),
        "sb.bmp": picture(10, 10, lambda x, y: 13 + (x * y) % 3),
        "setup.fnt": block_font(),
    }


def art_files():
    return {"desk.bmp": picture(320, 240, lambda x, y: 1 + (x // 40 + y // 40) % 15)}


PICTURES = "pak:\\"


SCREEN = r"""
[{name}]
BACKGROUND = {pics}screen.bmp CENTERED
FONT = {pics}setup.fnt
COLORTEXT = 255,255,255
CAPTION = 10
"""
BUTTONS = {"NEXTBTN": "250 170", "BACKBTN": "130 170", "QUITBTN": "10 170", "BROWSEBTN": "190 170",
           "EXITBTN": "250 170", "RESUMEBTN": "130 170"}
DESK = "DESKTOP = pak1:\\desk.bmp CENTERED\n"
LIST = r"""LISTBOX = "20 20 200 120" 0 "255,255,0" "255,255,255" 0
SCROLLBAR = {pics}sb.bmp {pics}sb.bmp {pics}sb.bmp "205 20 214 120" 1 1
"""


def screen(name, buttons, more=""):
    text = SCREEN.replace("{name}", name)
    for b in buttons:
        text += '%s = {pics}button.bmp "%s" 1\n' % (b, BUTTONS[b])
    return text + more


UNINSTALL_MESSAGES = r"""
[Uninstall]
ASKFORUNINSTALL = "Remove Marbleby and all of its parts?" "Marbleby Uninstall"
UNINSTALLNOTCOMPLEATED = "Marbleby was not removed." "Marbleby Uninstall"
REMOVEDIRECTORY = "The folder %s still holds files. Remove them too?" "Marbleby Uninstall"
CANNOTREMOVESHORTCUT = "Cannot remove the shortcut %s." "Marbleby Uninstall"
UNINSTALLCOMPLEATED = "Marbleby has been removed." "Marbleby Uninstall"
ERRORNOTSECTION = "Missing in zuninst.ini: %s" "Marbleby Uninstall"
"""

HEAD = r"""; Marbleby's installation, one CD
[MAIN]
CAPTION = Marbleby Setup
DEFAULTFONT = {pics}setup.fnt
Palfile = {pics}pal.bmp
[CDS]
CDNUM = 1
[DIALOGS]
STANDART = dlg.pak
[CD1.BACKGROUNDS.TYPES]
640x480 = art.pak
800x600 = art.pak
[Messages]
Error = Marbleby Setup
AlreadyRunning = Marbleby is running. Close it before you install it again.
LAUNCHGAME = {pics}screen.bmp CENTERED "Play Marbleby now?" "20 20 280 100" "" "20 110 280 130" 0 "255,255,255" "255,255,255" 10 {pics}button.bmp "250 170" 1 {pics}button.bmp "10 170" 1
"""

TAIL = r"""
[SelectWindow.InstallTypes]
Full = "Everything Marbleby needs on the hard disk." "20 60 280 120"
[SelectWindow.InstallTypes.Full]
FILES = 1.game 1.zero 1.big 1.even 1.tool 1.uninst 1.notes
[Progress]
BACKGROUND = {pics}progress.bmp CENTERED
FONT = {pics}setup.fnt
CLRFILL = 0,255,0
CLREMPTY = 0,0,0
EXITBTN = {pics}button.bmp "10 80" 1
DSTRECT = 10 10 290 30
SRCRECT = 10 35 290 55
TOTALRECT = 10 60 290 75
COLORTEXT = 255,255,255
[CD1.Common]
1.game = Marbleby.exe USERDEFINED\
1.zero = data\empty.dat USERDEFINED\Data\
1.big = data\big.dat USERDEFINED\Data\
1.even = data\even.dat USERDEFINED\Data\
1.tool = Tool.ini USERDEFINED\
1.uninst = uninst.exe USERDEFINED\
[CD1.WIN95]
1.notes = notes.txt USERDEFINED\
[Shortcuts.WIN95]
DEFGROUP = Marbleby
1.game = Marbleby USERDEFINED\ 0 0 1
1.uninst = "Remove Marbleby" 0 0 0
[LaunchApplications.WIN95]
GAME = LAUNCHGAME USERDEFINED\Marbleby.exe 0 1
[RegisterUninstaller]
UNINSTALLER = 1.uninst
FOLDER = USERDEFINED\
LIST = Marbleby
KEYNAME = Marbleby
"""


def install_ini():
    """The script; its message window LAUNCHGAME has Yes first, No second."""
    text = (HEAD
            + screen("Welcome", ["NEXTBTN", "QUITBTN"], DESK)
            + screen("License", ["NEXTBTN", "BACKBTN", "QUITBTN"], DESK + r"""FILE = license.txt
EDIT = "20 20 270 150" 0 "255,255,255" "0,0,255"
SCROLLBARVER = {pics}sb.bmp {pics}sb.bmp {pics}sb.bmp "275 20 284 150" 1 1
SCROLLBARHOR = {pics}sb.bmp {pics}sb.bmp {pics}sb.bmp "20 155 270 164" 1 1
""")
            + screen("Exit", ["RESUMEBTN", "EXITBTN"])
            + screen("SelectDir", ["NEXTBTN", "BACKBTN", "QUITBTN", "BROWSEBTN"],
                     DESK + "DEFPATHPC = Games\\Marble Game\nDESTRECT = 20 20 280 60\n")
            + screen("SelectWindow", ["NEXTBTN", "BACKBTN", "QUITBTN"],
                     DESK + LIST + "FREESPACERECT = 20 130 140 145\nREQUIREDSPACERECT = 150 130 280 145\n")
            + screen("SelectGroup", ["NEXTBTN", "BACKBTN", "QUITBTN"],
                     DESK + LIST + 'EDIT = "20 130 200 145" 0 "255,255,255" "0,0,255"\n')
            + TAIL + UNINSTALL_MESSAGES)
    lines = [line for line in text.replace("{pics}", PICTURES).split("\n") if line]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


TOOL_INI = (
    b"; Marbleby's engine configuration\r\n"
    b"[main]\r\nautorun = SignIn\r\nSlow = 0\r\n"
    b"[FS]\r\n/CD/ = Trans, X:\\Packs/\r\n"
)


def noise(n, seed):
    return make_pack.noise(n, seed)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, uninstaller, game = sys.argv[1:]
    os.makedirs(os.path.join(folder, "data"), exist_ok=True)
    files = {
        "install.ini": install_ini(),
        "autorun.ini": b"[Config]\r\nFile = Marbleby.ini\r\nEXE = Marbleby\r\n",
        "license.txt": b"Marbleby licence\r\nYou may play it.\r\n",
        "dlg.pak": pack(dialog_files()),
        "art.pak": pack(art_files()),
        "Tool.ini": TOOL_INI,
        "data/empty.dat": b"",
        "data/big.dat": noise(70000, 11),
        "data/even.dat": noise(65536, 12),
        "notes.txt": b"Read me first.\r\n",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    for source, name in ((game, "Marbleby.exe"), (uninstaller, "uninst.exe")):
        target = os.path.join(folder, name)
        shutil.copyfile(source, target)
        os.chmod(target, 0o755)


if __name__ == "__main__":
    main()
