#!/usr/bin/env python3
"""Makes the demo dialog templates and their pictures.

The templates use every object kind, a template section in the same file
and one in another file, parameters from the Params section and from its
template, radio groups, pages, close buttons, a border control and a frame
without a picture. The pictures are 8-bit BMP files whose pixel values say
which cell they belong to (cell c of row r holds 40 + 50 c + 25 r), with
pixel 0 at the top-left corner of each cell as the transparent colour; the
frame is an edge of 230 around a transparent middle.

Paths in the templates name the folder C:\\tmpl\\, where the tests copy
this folder and the font tests/data/fonts/gen.fnt.

Usage: make_tmpl.py [output folder]   (default: this script's folder)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else HERE


def put(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(OUT, name), mode, newline="" if mode == "w" else None) as f:
        f.write(data)


def bmp8(width, height, pixel):
    """An 8-bit BMP (grey palette) with pixel(x, y) for each pixel."""
    stride = (width + 3) & ~3
    rows = b""
    for y in reversed(range(height)):
        row = bytes(pixel(x, y) for x in range(width))
        rows += row + b"\0" * (stride - width)
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 0, 0, 256, 0)
    return header + info + palette + rows


def strip(cols, rows, w, h):
    def pixel(x, y):
        if x % w == 0 and y % h == 0:
            return 0  # transparent corner of every cell
        return 40 + 50 * (x // w) + 25 * (y // h)
    return bmp8(cols * w, rows * h, pixel)


def frame(size, edge):
    """A frame cell: an edge of the given width in 230, transparent inside."""
    def pixel(x, y):
        inside = edge <= x < size - edge and edge <= y < size - edge
        return 0 if inside or (x, y) == (0, 0) else 230
    return bmp8(size, size, pixel)


SHARED = r"""; Defaults shared by several dialogs.
[Shared Params]
Accent=255, 128, 0
Gap=4

[SmallBox]
RectWH=%Gap%, %Gap%, 16, 16
Style=TABSTOP

[ButtonFace]
Image=C:\tmpl\strip.bmp,0,0
ImageType=0123
Rows=2
"""

DEMO = r"""; The demo dialog: every object kind once.
[demo]
Type=Dialog
Style=MODAL, !HIDDEN
RectWH=20, 10, 200, 160
MinSize=100, 80
MaxSize=400, 300
Focus=Ok
Esc=Cancel
Enter=Ok

[demo Params]
Template=C:\tmpl\shared.ini, Shared Params
Wide=120
Label=100%% sure

[demo Objects]
Back=
Border=
Grip=
Win=
Box=
Ok=
Cancel=
Radio0=
Radio1=
Radio2=
Pic=
Face=
Bar=
Items=
Tree=
Opts=
Bare=
Inner=
Title=
Name=
Memo=
Missing=

; A template's own "Template" is not followed: one level of defaults.
[RadioBase]
Template=C:\tmpl\shared.ini, ButtonFace
Image=C:\tmpl\strip.bmp,0,0
ImageType=0123
Rows=2
Style=TABSTOP

[Back]
Type=Background
RectWH=0, 0, 200, 160
BkColor=%Accent%
FrameColor1=0, 0, 0
FrameColor2=255, 255, 255

[Border]
Type=Frame
Image=C:\tmpl\frame.bmp,0,0
Dividers=4, 2, 4, 2
Rect=0, 0, 199, 159
InitialRow=0
Id=0x70

[Grip]
Type=Control
Rect=0, 150, 199, 159
Style=TRANSPARENT
Id=0x10008
VAlign=1, 0, 0

[Win]
Type=Window
RectWH=190, 0, 10, 10
Style=TRANSPARENT

[Box]
Type=Control
Template=C:\tmpl\shared.ini, SmallBox
Id=0x1000001
HAlign=0, 1, 0
UserData=77

[Ok]
Type=Button
Template=C:\tmpl\shared.ini, ButtonFace
RectWH=140, 120, 10, 10
Style=TABSTOP, DBLCLICK
Id=0x10081
InitialRow=1

[Cancel]
Type=Button
Template=C:\tmpl\shared.ini, ButtonFace
RectWH=160, 120, 10, 10
Style=TABSTOP
Id=0x10080
TargetId=Ok

[Radio0]
Type=Button
Template=RadioBase
RectWH=10, 30, 10, 10
Id=0x1020100

[Radio1]
Type=Button
Template=RadioBase
RectWH=10, 45, 10, 10
Id=0x1020101

[Radio2]
Type=Button
Template=RadioBase
RectWH=10, 60, 10, 10
Id=0x1020102

[Pic]
Type=ImageButton
Image=C:\tmpl\strip.bmp,0,0
XFrames=4
YFrames=2
ImageType=0123
RectWH=40, 30, 10, 10
Id=0x30

[Face]
Type=ImageButton
RectWH=60, 30, 20, 12
XFrames=4
ImageType=0123
ColorLeft=255, 255, 255
ColorRight=0, 0, 0
ColorFill=%Accent%
ColorFill3=0, 0, 255
Id=0x31

[Bar]
Type=Scroll
Style=VSCROLL, HSCROLL, AUTODISABLE
RectWH=%Wide%, 30, 8, 60
Thumb=C:\tmpl\thumb.bmp,0,0
ImageType=0123
Id=0x40

[Items]
Type=List
Style=SINGLE, ICONSONTOP
RectWH=90, 30, 28, 60
ScrollID=Bar
SelectedRolloverFocusFontColor=1, 2, 3
BkColor=10, 20, 30
TextOffs=3
Id=0x41

[Tree]
Type=Tree
Style=DRAWLINE, DRAWSELECTION
RectWH=10, 80, 70, 60
NodeIcon=C:\tmpl\nodeicon.bmp,0,0
LineColor=128, 128, 128
SelBkColor=0, 0, 128
FontColor=255, 255, 255
VScrollID=Bar
Id=0x1000050

[Opts]
Type=OptionList
RectWH=10, 80, 70, 60
NodeIcon=C:\tmpl\nodeicon.bmp
Id=0x2000051

[Bare]
Type=Frame
RectWH=100, 100, 20, 20
Id=0x60

[Inner]
Type=Dialog
RectWH=150, 40, 40, 40
Style=TRANSPARENT

[Title]
Type=Text
Id=0x1007F
Font=C:\tmpl\gen.fnt
RectWH=10, 2, 120, 12
BufSize=32
Text=Demo %Label%
TextColor=255, 255, 255

[Name]
Type=Edit
Id=0x1000070
Font=C:\tmpl\gen.fnt
RectWH=60, 60, 70, 12
Style=TABSTOP, ALIGN_CENTER
BufSize=16
Text=Ann

[Memo]
Type=Text
Id=0x71
RectWH=60, 80, 70, 30
Text=no font, no buffer
"""

PAGED = r"""; Two pages and a radio group; Tab walks the TABSTOP controls.
[paged]
Type=Dialog
Style=!HIDDEN
RectWH=0, 0, 100, 100

[paged Objects]
A1=
A2=
B1=
Hidden=
Shared=
R0=
R1=

[A1]
Type=Button
RectWH=0, 0, 10, 10
Style=TABSTOP
Id=0x1000001

[A2]
Type=Button
RectWH=20, 0, 10, 10
Style=TABSTOP
Id=0x1000002

[B1]
Type=Button
RectWH=0, 20, 10, 10
Style=TABSTOP
Id=0x2000001

[Hidden]
Type=Button
RectWH=20, 20, 10, 10
Style=HIDDEN, TABSTOP
Id=0x2000002

[Shared]
Type=Button
RectWH=40, 40, 10, 10
Style=TABSTOP
Id=0x5

[R0]
Type=Button
Image=C:\tmpl\strip.bmp,0,0
ImageType=0123
Rows=2
RectWH=0, 60, 10, 10
Id=0x20100

[R1]
Type=Button
Image=C:\tmpl\strip.bmp,0,0
ImageType=0123
Rows=2
RectWH=20, 60, 10, 10
Id=0x20103
"""


def main():
    put("strip.bmp", strip(4, 2, 10, 10))
    put("thumb.bmp", strip(4, 1, 8, 8))
    put("frame.bmp", frame(12, 2))
    put("nodeicon.bmp", strip(2, 1, 8, 8))
    put("shared.ini", SHARED)
    put("demo.ini", DEMO)
    put("paged.ini", PAGED)


if __name__ == "__main__":
    main()
