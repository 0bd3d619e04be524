#!/usr/bin/env python3
"""Makes the tool mode's own interface data under "Tool Interface/".

The palettes of the authoring tool are dialogs built from ini templates
that the game finds under the mount "/Tool Interface/" (an [FS] entry of
Tool.ini: "/Tool Interface/ = Trans, <this folder>"). Everything here is
our own: the templates with the child ids the palettes look their controls
up by, the shared pictures as 8-bit BMP files, and a bitmap font whose
glyphs are rasterised from DejaVu Sans (ImageMagick) at 9 points.

Shared/frame.bmp     the menu frame: 16 x 16, a 3-pixel border round a fill
Shared/check.bmp     the menu's check mark, 9 x 9
Shared/nodeicon.bmp  tree buttons: two 9 x 9 frames, closed (+) and open (-)
Shared/thumb.bmp     the scroll bar's thumb, 4 frames of 10 x 12
Shared/arial10.fnt   the font: the 562-byte font header, then an 8-bit BMP
                     of the glyph sheet (one cell wide, one cell per glyph)

Usage: make_tool_interface.py [--templates-only] [output folder]  (default:
"Tool Interface" beside this script). Needs python3, and for the font
ImageMagick's convert and fonts-dejavu-core (a few minutes: one run per
glyph); --templates-only leaves the font as it is.
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
OUT = ARGS[0] if ARGS else os.path.join(HERE, "Tool Interface")
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT = "/Tool Interface/Shared/arial10.fnt"


def put(rel, data):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.replace("\n", "\r\n").encode("latin-1")
    with open(path, "wb") as f:
        f.write(data)


def bmp8(rows, palette):
    """An 8-bit BMP of rows of palette indexes, top row first."""
    w, h = len(rows[0]), len(rows)
    pitch = (w + 3) & ~3
    pixels = b"".join(bytes(r) + bytes(pitch - w) for r in reversed(rows))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    off = 14 + 40 + len(table)
    head = b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 0, 0, len(palette), len(palette))
    return head + info + table + pixels


# Palette of the pictures: 0 the transparent key (magenta), then the
# greys of the palettes' faces.
PAL = [(255, 0, 255), (0, 0, 0), (64, 64, 64), (128, 128, 128), (212, 208, 200), (255, 255, 255), (0, 0, 128)]
KEY, BLACK, DARK, MID, FACE, WHITE, BLUE = range(7)


def picture(lines, legend):
    return bmp8([[legend[c] for c in line] for line in lines], PAL)


def frame_bmp():
    size, edge = 16, 3
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if x == 0 or y == 0:
                row.append(WHITE)
            elif x == size - 1 or y == size - 1:
                row.append(BLACK)
            elif x < edge or y < edge or x >= size - edge or y >= size - edge:
                row.append(MID)
            else:
                row.append(WHITE)
        rows.append(row)
    return bmp8(rows, PAL)


CHECK = [
    ".........",
    ".......#.",
    "......##.",
    "#....##..",
    "##..##...",
    ".####....",
    "..##.....",
    ".........",
    ".........",
]

NODE = [
    "#########" "#########",
    "#.......#" "#.......#",
    "#...#...#" "#.......#",
    "#...#...#" "#.......#",
    "#.#####.#" "#.#####.#",
    "#...#...#" "#.......#",
    "#...#...#" "#.......#",
    "#.......#" "#.......#",
    "#########" "#########",
]


def thumb_bmp():
    # Four frames (normal, over, pressed, disabled) of a raised block.
    w, h = 10, 12
    rows = []
    for y in range(h):
        row = []
        for f in range(4):
            for x in range(w):
                if f == 3:
                    row.append(MID if x in (0, w - 1) or y in (0, h - 1) else FACE)
                elif x == 0 or y == 0:
                    row.append(DARK if f == 2 else WHITE)
                elif x == w - 1 or y == h - 1:
                    row.append(WHITE if f == 2 else DARK)
                else:
                    row.append(MID if f == 1 else FACE)
        rows.append(row)
    return bmp8(rows, PAL)


def glyph(ch, size):
    """The glyph of one character: (width, rows of 0/1), one line high."""
    out = subprocess.run(
        ["convert", "-background", "white", "-fill", "black", "-font", FONT_FILE, "-pointsize", str(size),
         "label:" + ch, "-threshold", "55%", "-compress", "none", "pbm:-"],
        check=True, capture_output=True).stdout.decode().split()
    assert out[0] == "P1"
    w, h = int(out[1]), int(out[2])
    bits = [int(b) for b in "".join(out[3:])]
    return w, [bits[y * w:(y + 1) * w] for y in range(h)]


def font_file(size=9, title=b"Tool Interface font, DejaVu 9pt"):
    """The glyphs 32 to 126 of DejaVu Sans at the size in points."""
    glyphs = {}
    for code in range(33, 127):
        ch = chr(code)
        # ImageMagick reads a leading '@' as a file name and '\\' as an escape.
        text = {"@": "\\@", "\\": "\\\\", "%": "%%"}.get(ch, ch)
        glyphs[code] = glyph(text, size)
    height = max(len(rows) for _, rows in glyphs.values())
    # A label of a blank alone is refused: the blank is as wide as 'i'.
    glyphs[32] = (glyphs[ord("i")][0], [[0] * glyphs[ord("i")][0]] * height)
    return font_of(glyphs, title)


def font_of(glyphs, title):
    """The game's bitmap font file of glyphs {code: (width, rows of 0/1)}:
    the 562-byte header, then the glyph sheet, one cell a glyph."""
    height = max(len(rows) for _, rows in glyphs.values())
    cell = max(w for w, _ in glyphs.values())
    order = sorted(glyphs)
    widths = [0] * 256
    cells = [255] * 256
    sheet = []
    for i, code in enumerate(order):
        w, rows = glyphs[code]
        widths[code] = w
        cells[code] = i
        rows = rows + [[0] * w] * (height - len(rows))
        for r in rows[:height]:
            # Ink is 1; the background 0 (the sheet's top-left pixel, never drawn).
            sheet.append([1 if v else 0 for v in r] + [0] * (cell - w))
    h = bytearray(562)
    h[0:32] = title[:32].ljust(32, b"\0")
    struct.pack_into("<HHhh", h, 32, height, cell, 3, 0)
    struct.pack_into("<hhhhh", h, 40, 0, 0, 0, 0, len(order))
    h[50:306] = bytes(widths)
    h[306:562] = bytes(cells)
    return bytes(h) + bmp8(sheet, [(255, 255, 255), (0, 0, 0)])


# ---- Templates -----------------------------------------------------------------------------

def section(name, **keys):
    lines = ["[%s]" % name]
    for k, v in keys.items():
        lines.append("%s=%s" % (k, v))
    return "\n".join(lines) + "\n"


def button(name, ident, x, y, w, h, text, style="TABSTOP", **extra):
    keys = dict(Type="ImageButton", RectWH="%d, %d, %d, %d" % (x, y, w, h), Id=ident, Style=style, XFrames=4,
                ImageType="0123", ColorLeft="255, 255, 255", ColorRight="64, 64, 64", ColorFill="212, 208, 200",
                ColorFill1="230, 228, 222", ColorFill2="180, 176, 170", Font="%Font%", Text=text,
                FontColor="0, 0, 0", FontColor3="128, 128, 128", TextOffset="4, 1")
    keys.update(extra)
    return section(name, **keys)


def dialog(name, w, h, title, body, close=None, x=40, y=40, buf=64, extra_objects=(), least=(160, 80)):
    """A palette: face, a caption bar that moves it, a grip that sizes it,
    the title (id 0x1007F) and the body's objects; close names the id of the
    button in the caption bar, if any. least is the smallest size the author
    may give it, and the tool too where it makes it smaller to fit beside
    the game: room for its row of buttons and a few lines."""
    objects = ["Face", "Bar", "Title", "Drag", "Grip"]
    text = section(name, Type="Dialog", Style="!HIDDEN", RectWH="%d, %d, %d, %d" % (x, y, w, h),
                   MinSize="%d, %d" % (min(w, least[0]), min(h, least[1])))
    text += "\n" + section(name + " Params", Font=FONT)
    parts = []
    parts.append(section("Face", Type="Background", RectWH="0, 0, %d, %d" % (w, h), BkColor="212, 208, 200",
                         FrameColor1="255, 255, 255", FrameColor2="64, 64, 64", HAlign="0, 1, 0", VAlign="0, 1, 0",
                         Style="INACTIVE"))
    parts.append(section("Bar", Type="Background", RectWH="2, 2, %d, 14" % (w - 4), BkColor="0, 0, 128",
                         HAlign="0, 1, 0", Style="INACTIVE"))
    parts.append(section("Title", Type="Text", Id="0x1007F", Font="%Font%", RectWH="6, 3, %d, 12" % (w - 30),
                         BufSize=buf, Text=title, TextColor="255, 255, 255", HAlign="0, 1, 0", Style="INACTIVE"))
    parts.append(section("Drag", Type="Control", Id="0x10015", RectWH="2, 2, %d, 14" % (w - 4), Style="TRANSPARENT",
                         HAlign="0, 1, 0"))
    parts.append(section("Grip", Type="Control", Id="0x1000A", RectWH="%d, %d, 8, 8" % (w - 8, h - 8),
                         Style="TRANSPARENT", HAlign="1, 0, 0", VAlign="1, 0, 0"))
    if close:
        objects.append("Close")
        parts.append(button("Close", close, w - 16, 3, 12, 12, "x", style="0", HAlign="1, 0, 0",
                            TextOffset="3, 0"))
    for obj_name, obj_text in body:
        objects.append(obj_name)
        parts.append(obj_text)
    objects.extend(extra_objects)
    text += "\n[%s Objects]\n" % name + "".join("%s=\n" % o for o in objects)
    return "; " + title + ": the tool's own template.\n" + text + "\n" + "\n".join(parts)


def text(name, ident, x, y, w, h, style="", buf=128, initial=None, **extra):
    keys = dict(Type="Edit" if "EDIT" in style else "Text", Id=ident, Font="%Font%",
                RectWH="%d, %d, %d, %d" % (x, y, w, h), BufSize=buf, TextColor="0, 0, 0",
                SelTextColor="255, 255, 255", SelBkColor="0, 0, 128")
    style = style.replace("EDIT", "").strip(", ")
    if style:
        keys["Style"] = style
    if initial is not None:
        keys["Text"] = initial
    keys.update(extra)
    return section(name, **keys)


def well(name, x, y, w, h, **extra):
    """The white field behind a list, tree or text."""
    keys = dict(Type="Background", RectWH="%d, %d, %d, %d" % (x, y, w, h), BkColor="255, 255, 255",
                FrameColor1="64, 64, 64", FrameColor2="255, 255, 255", Style="INACTIVE")
    keys.update(extra)
    return section(name, **keys)


def scroll(name, ident, x, y, h, target, **extra):
    """A vertical bar; target names the section of the control it scrolls,
    which the bar tells of every move (without it the dialog hears them)."""
    keys = dict(Type="Scroll", Id=ident, TargetId=target, Style="VSCROLL, AUTODISABLE",
                RectWH="%d, %d, 10, %d" % (x, y, h), Thumb="/Tool Interface/Shared/thumb.bmp,0,0", ImageType="0123")
    keys.update(extra)
    return section(name, **keys)


def lst(name, ident, x, y, w, h, style="SINGLE, ROWS, TEXTONLY, TABSTOP", **extra):
    keys = dict(Type="List", Id=ident, Style=style, RectWH="%d, %d, %d, %d" % (x, y, w, h), Font="%Font%",
                FontColor="0, 0, 0", BkColor="255, 255, 255", SelectedFontColor="255, 255, 255",
                SelectedBkColor="0, 0, 128", SelectedFocusFontColor="255, 255, 255",
                SelectedFocusBkColor="0, 0, 128", TextOffs=2)
    keys.update(extra)
    return section(name, **keys)


STRETCH = dict(HAlign="0, 1, 0", VAlign="0, 1, 0")
BOTTOM = dict(VAlign="1, 0, 0")


def msg_dlg():
    w, h = 360, 238
    body = [
        ("Well", well("Well", 4, 38, w - 20, h - 42, **STRETCH)),
        ("Log", text("Log", "0x3001", 6, 40, w - 24, h - 46, style="MULTILINE, SELECTION, CURSOR, TABSTOP",
                     buf=65536, VScrollID="LogBar", **STRETCH)),
        ("LogBar", scroll("LogBar", "0x3002", w - 15, 38, h - 42, "Log", HAlign="1, 0, 0", VAlign="0, 1, 0")),
        # The filter menu drops down from its button: at the top, so that it
        # opens inside the palette's own window.
        ("Filter", button("Filter", "0x20001", 4, 19, 60, 15, "Filter...")),
    ]
    return dialog("MsgDlg", w, h, "Log", body, close="0x20100", x=20, y=300, least=(300, 80))


def vbedit():
    w, h = 440, 300
    body = [
        ("TreeWell", well("TreeWell", 4, 38, 160, h - 44, VAlign="0, 1, 0")),
        ("Tree", section("Tree", Type="Tree", Id="0x3001", Style="DRAWLINE, DRAWSELECTION, TABSTOP",
                         RectWH="6, 40, 146, %d" % (h - 48), Font="%Font%",
                         NodeIcon="/Tool Interface/Shared/nodeicon.bmp,0,0", LineColor="128, 128, 128",
                         # The tree draws a selected label in its own colour:
                         # on a light background.
                         SelBkColor="170, 190, 230", FontColor="0, 0, 0", VScrollID="TreeBar", VAlign="0, 1, 0")),
        ("TreeBar", scroll("TreeBar", "0x3002", 153, 38, h - 44, "Tree", VAlign="0, 1, 0")),
        ("ListWell", well("ListWell", 168, 38, w - 172, h - 44, **STRETCH)),
        ("Fields", lst("Fields", "0x4001", 170, 40, w - 188, h - 48, ScrollID="FieldBar", **STRETCH)),
        ("FieldBar", scroll("FieldBar", "0x4002", w - 15, 38, h - 44, "Fields", HAlign="1, 0, 0", VAlign="0, 1, 0")),
        ("EditBack", section("EditBack", Type="Background", Id="0x5002", Style="HIDDEN", RectWH="170, 40, 200, 14",
                             BkColor="255, 255, 255", FrameColor1="0, 0, 0", FrameColor2="0, 0, 0")),
        # Room for a whole string value (1,023 characters) and for a longer
        # text typed, which the palette then refuses.
        ("EditField", text("EditField", "0x5001", 172, 41, 196, 12, style="EDIT, HIDDEN, TABSTOP", buf=2048)),
    ]
    buttons = [("0x20001", "Section"), ("0x20002", "Templ..."), ("0x20003", "Field..."), ("0x20004", "Delete"),
               ("0x20005", "Text"), ("0x20006", "Int"), ("0x20007", "Point"), ("0x20008", "Rect"),
               ("0x20009", "Script")]
    for i, (ident, label) in enumerate(buttons):
        name = "B" + ident[-1]
        body.append((name, button(name, ident, 4 + i * 48, 19, 46, 15, label)))
    return dialog("VBEdit", w, h, "Data Tree", body, close="0x10080", x=660, y=40, least=(w, 110))


# A check button: row 0 (on, drawn pressed in) and row 1 (off, raised);
# every click steps the row, so the row a click reports is the new state.
# The ImageButton kind reads the controls' style names only, so the button's
# toggle style goes by its number.
CHECK_STYLE = "TABSTOP, 0x2000000"
CHECK_ROWS = dict(YFrames=2, ColorLeft0="64, 64, 64", ColorLeft1="64, 64, 64", ColorLeft2="64, 64, 64",
                  ColorLeft3="64, 64, 64", ColorRight0="255, 255, 255", ColorRight1="255, 255, 255",
                  ColorRight2="255, 255, 255", ColorRight3="255, 255, 255", ColorFill0="240, 240, 236",
                  ColorFill1="248, 248, 244", ColorFill2="240, 240, 236", ColorFill3="240, 240, 236",
                  ColorFill5="230, 228, 222", ColorFill6="180, 176, 170", TextOffset0="5, 2", TextOffset1="5, 2",
                  TextOffset2="5, 2", TextOffset3="5, 2")


def find_dlg():
    w, h = 250, 112
    body = [
        ("Label", text("Label", "0x5000", 6, 22, 60, 12, initial="Find name:", Style="INACTIVE")),
        ("SearchWell", well("SearchWell", 70, 20, w - 76, 16, HAlign="0, 1, 0")),
        ("Search", text("Search", "0x5001", 72, 22, w - 80, 12, style="EDIT, TABSTOP", buf=64, HAlign="0, 1, 0")),
        ("K1", button("K1", "0x5002", 6, 44, 74, 15, "Sections", style=CHECK_STYLE, **CHECK_ROWS)),
        ("K2", button("K2", "0x5003", 86, 44, 74, 15, "Fields", style=CHECK_STYLE, **CHECK_ROWS)),
        ("K3", button("K3", "0x5004", 166, 44, 74, 15, "Values", style=CHECK_STYLE, **CHECK_ROWS)),
        ("Find", button("Find", "0x5011", w - 130, h - 22, 60, 16, "Find", **BOTTOM)),
        ("Cancel", button("Cancel", "0x5012", w - 66, h - 22, 60, 16, "Cancel", **BOTTOM)),
    ]
    text_ = dialog("FindDlg", w, h, "Find", body, x=200, y=160)
    return text_.replace("MinSize=", "Focus=Search\nEnter=Find\nEsc=Cancel\nMinSize=", 1)


def script_edit():
    w, h = 480, 360
    # The status line has three lines, and its text wraps at its width: a
    # compiler's message and what it means are read whole.
    body = [
        ("SrcWell", well("SrcWell", 4, 38, w - 8, h - 102, **STRETCH)),
        ("Source", text("Source", "0x3001", 6, 40, w - 24, h - 106,
                        style="EDIT, MULTILINE, TABSTOP", buf=32768, VScrollID="SrcBar", **STRETCH)),
        ("SrcBar", scroll("SrcBar", "0x3002", w - 15, 38, h - 102, "Source", HAlign="1, 0, 0", VAlign="0, 1, 0")),
        ("Status", text("Status", "0x5001", 6, h - 60, w - 90, 36, style="AUTOWIDTH", buf=256, HAlign="0, 1, 0",
                        **BOTTOM)),
        ("Caret", text("Caret", "0x6001", w - 80, h - 60, 74, 12, buf=32, HAlign="1, 0, 0", **BOTTOM)),
    ]
    buttons = [("0x2001", "Compile"), ("0x2002", "Store"), ("0x2003", "Run"), ("0x2004", "Debug"),
               ("0x2005", "Copy all"), ("0x2006", "Paste all"), ("0x2007", "Run sel.")]
    for i, (ident, label) in enumerate(buttons):
        name = "B" + ident[-1]
        body.append((name, button(name, ident, 4 + i * 56, 19, 54, 15, label)))
    return dialog("ScriptEdit", w, h, "Script", body, close="0x20100", x=120, y=60, buf=128, least=(400, 150))


def debug_dlg():
    w, h = 240, 120
    body = [
        ("Info", text("Info", "0x3001", 6, 22, w - 12, 60, style="MULTILINE", buf=256,
                      initial="The script runs in the debugger's steps.", **STRETCH)),
        ("Ok", button("Ok", "0x10081", w - 66, h - 22, 60, 16, "Close", **BOTTOM)),
    ]
    text_ = dialog("DebugDlg", w, h, "Debug", body, close="0x10080", x=200, y=200)
    return text_.replace("MinSize=", "Enter=Ok\nEsc=Close\nMinSize=", 1)


def info_dlg():
    # The three report lines say what they show; the view field, which the
    # author types into, has a label.
    w, h = 300, 96
    body = []
    for i, (name, ident) in enumerate([("Mouse", "0x3001"), ("Object", "0x3002"), ("ObjRect", "0x3003")]):
        body.append((name, text(name, ident, 6, 22 + i * 18, w - 12, 12, buf=128, HAlign="0, 1, 0")))
    y = 20 + 3 * 18
    body.append(("LView", text("LView", "0x3104", 6, y + 2, 44, 12, initial="View:", Style="INACTIVE")))
    body.append(("ViewWell", well("ViewWell", 52, y, w - 58, 16, HAlign="0, 1, 0")))
    body.append(("View", text("View", "0x3004", 54, y + 2, w - 62, 12, style="EDIT, TABSTOP", buf=64,
                              HAlign="0, 1, 0")))
    return dialog("InfoDlg", w, h, "Info", body, close="0x20100", x=660, y=360, least=(160, h))


def state_dlg():
    # Names take 150 pixels of a line, values the rest.
    w, h = 340, 300
    selected = dict(SelectedRolloverFontColor="255, 255, 255", SelectedRolloverBkColor="0, 0, 128",
                    SelectedRolloverFocusFontColor="255, 255, 255", SelectedRolloverFocusBkColor="0, 0, 128")
    body = [
        ("Well", well("Well", 4, 38, w - 8, h - 44, **STRETCH)),
        ("Vars", lst("Vars", "0x4001", 6, 40, w - 24, h - 48, ScrollID="VarBar", **selected, **STRETCH)),
        ("VarBar", scroll("VarBar", "0x4002", w - 15, 38, h - 44, "Vars", HAlign="1, 0, 0", VAlign="0, 1, 0")),
        ("EditBack", section("EditBack", Type="Background", Id="0x5002", Style="HIDDEN", RectWH="6, 40, 200, 14",
                             BkColor="255, 255, 255", FrameColor1="0, 0, 0", FrameColor2="0, 0, 0")),
        # A value is edited whole: the longest script string fits.
        ("EditField", text("EditField", "0x5001", 8, 41, 196, 12, style="EDIT, HIDDEN, TABSTOP", buf=65536)),
        ("UserScript", button("UserScript", "0x2002", 4, 19, 70, 15, "User script")),
        # The palette makes it a toggle (an image button takes only the
        # control styles), which steps through its rows: the second row
        # (cells 4 to 7) shows it pressed in while sorting is on.
        ("Sort", button("Sort", "0x5003", 78, 19, 50, 15, "Sort", YFrames=2,
                        **{"%s%d" % (k, c): v for c in range(4, 8)
                           for k, v in (("ColorLeft", "64, 64, 64"), ("ColorRight", "255, 255, 255"),
                                        ("ColorFill", "180, 176, 170"), ("TextOffset", "5, 2"))})),
    ]
    return dialog("StateDlg", w, h, "Game Status", body, close="0x10080", x=20, y=40)


def file_dlg():
    w, h = 440, 300
    body = [
        ("LFolder", text("LFolder", "0x5101", 6, 20, 40, 12, initial="Folder:", Style="INACTIVE")),
        ("Folder", text("Folder", "0x5002", 48, 20, w - 54, 12, buf=260, HAlign="0, 1, 0")),
        ("TreeWell", well("TreeWell", 4, 36, 180, h - 96, VAlign="0, 1, 0")),
        ("Folders", section("Folders", Type="Control", Id="0x3001", RectWH="6, 38, 166, %d" % (h - 100),
                            Style="INACTIVE", VAlign="0, 1, 0")),
        ("TreeBar", scroll("TreeBar", "0x3002", 173, 36, h - 96, "Folders", VAlign="0, 1, 0")),
        ("ListWell", well("ListWell", 188, 36, w - 192, h - 96, **STRETCH)),
        ("Files", lst("Files", "0x4001", 190, 38, w - 208, h - 100, ScrollID="FileBar", **STRETCH)),
        ("FileBar", scroll("FileBar", "0x4002", w - 15, 36, h - 96, "Files", HAlign="1, 0, 0", VAlign="0, 1, 0")),
        ("LName", text("LName", "0x5102", 6, h - 54, 74, 12, initial="File name:", Style="INACTIVE", **BOTTOM)),
        ("NameWell", well("NameWell", 82, h - 56, w - 152, 16, HAlign="0, 1, 0", **BOTTOM)),
        ("Name", text("Name", "0x5001", 84, h - 54, w - 156, 12, style="EDIT, TABSTOP", buf=260, HAlign="0, 1, 0",
                      **BOTTOM)),
        ("LType", text("LType", "0x5103", 6, h - 34, 74, 12, initial="Files of type:", Style="INACTIVE", **BOTTOM)),
        ("TypeWell", well("TypeWell", 82, h - 36, w - 152, 32, HAlign="0, 1, 0", **BOTTOM)),
        ("Types", lst("Types", "0x4003", 84, h - 34, w - 156, 28, HAlign="0, 1, 0", **BOTTOM)),
        ("Ok", button("Ok", "0x6001", w - 64, h - 56, 58, 16, "OK", HAlign="1, 0, 0", **BOTTOM)),
        ("Cancel", button("Cancel", "0x6002", w - 64, h - 36, 58, 16, "Cancel", HAlign="1, 0, 0", **BOTTOM)),
    ]
    text_ = dialog("FileDlg", w, h, "Open", body, close="0x6003", x=100, y=90, buf=128)
    return text_.replace("MinSize=", "Focus=Name\nEnter=Ok\nEsc=Cancel\nMinSize=", 1)


def main():
    put("Shared/frame.bmp", frame_bmp())
    # The menu draws the check mark whole, with no transparent colour: its
    # ground is the menu frame's fill.
    put("Shared/check.bmp", picture(CHECK, {".": WHITE, "#": BLACK}))
    put("Shared/nodeicon.bmp", picture(NODE, {".": WHITE, "#": DARK}))
    put("Shared/thumb.bmp", thumb_bmp())
    if "--templates-only" not in sys.argv:
        put("Shared/arial10.fnt", font_file())
    put("MsgDlg/MsgDlg.ini", msg_dlg())
    put("VBEdit/VBEdit.ini", vbedit())
    put("VBEdit/FindDlg.ini", find_dlg())
    put("VBEdit/ScriptEdit.ini", script_edit())
    put("DebugDlg/DebugDlg.ini", debug_dlg())
    put("InfoDlg/InfoDlg.ini", info_dlg())
    put("StateDlg/StateDlg.ini", state_dlg())
    put("FileDlg/FileDlg.ini", file_dlg())


if __name__ == "__main__":
    main()
