#!/usr/bin/env python3
"""Writes the seed corpora of the template fuzz targets: value texts for
tmpl_parse, whole dialog templates for tmpl_load.

    python3 fuzz/corpus/make_tmpl_seeds.py
"""
import seeds

VALUES = {
    "rect": b"10, 20 ,30,\t40",
    "hex": b"0x1F;0x0x10;0X10; 0x2",
    "signs": b"-1,+7,-0,4294967296",
    "colour": b"255, 128, 0",
    "style": b"MODAL, !HIDDEN,TABSTOP ,0x10000,HSCROLL",
    "empty_tokens": b",,;;, ,",
    "long": b"1" * 300 + b",2",
}

TEMPLATES = {
    "every_kind": b"""[D]
Type=Dialog
Style=MODAL,!HIDDEN
RectWH=0,0,200,100
Focus=Ok
Esc=0x10080
[D Params]
W=40
Grow=%W%%W%
[D Objects]
Win=
Ok=
Frame=
Bk=
Bar=
List=
Text=
Edit=
Tree=
Opts=
Img=
Ctl=
Sub=
[Base]
Rect=1,1,%W%,20
[Win]
Type=Window
Template=Base
[Ok]
Type=Button
Id=0x10080
RectWH=10,10,%W%,20
[Frame]
Type=Frame
Rect=0,0,199,99
[Bk]
Type=Background
BkColor=255,128,0
FrameColor1=1,2,3
[Bar]
Type=Scroll
Style=VSCROLL,HSCROLL
ImageType=Normal
BackID=Ok
[List]
Type=List
Style=SINGLE,ICONSONTOP
SelectedRolloverFocusFontColor=1,2,3
ScrollID=Bar
[Text]
Type=Text
BufSize=16
Text=100%% %W%
[Edit]
Type=Edit
Style=ALIGN_CENTER
[Tree]
Type=Tree
Style=DRAWLINE
VScrollID=Bar
[Opts]
Type=OptionList
[Img]
Type=ImageButton
XFrames=2
Text=Go
ColorFill3=1,2,3
[Ctl]
Type=Control
HAlign=0,1,0
TargetId=Ok
[Sub]
Type=Dialog
MinSize=10,10
""",
    "self_reference": b"""[D]
Type=Window
Rect=%A%
[D Params]
A=%A%
B=%C%
C=%B%
[D Objects]
X=
[X]
Type=Window
Rect=%B%
""",
    "templates": b"""[D]
Type=Window
[D Params]
Template=PT
[PT]
T=Base
[D Objects]
A=
B=
[Base]
Template=Base
Rect=1,2,3,4
[A]
Template=%T%
Type=Window
[B]
Template=file.ini,Sec
Type=Window
""",
}


def main():
    for name, text in VALUES.items():
        seeds.write("tmpl_parse", name, text)
    for name, text in TEMPLATES.items():
        seeds.write("tmpl_load", name, text)


if __name__ == "__main__":
    main()
