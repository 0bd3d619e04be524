#!/usr/bin/env python3
"""Writes room.ini: what Export must write for the section the data tree
run of tests/e2e/game_test.cpp builds. Three longs made by keys, the second
deleted twice over (taking the third), and a section from the ViewSet
template, whose "Copy Fields" lists Type and OnNew Descr: the section keeps
the "Template" value the palette wrote, since the list does not name it.

Sections and keys in record order, each line ended by CR LF, a blank line
after each section, as the ini writer lays them out."""
import os

SECTIONS = [
    ("/", [("New Long", "long:0"), ("NewViewSet", "container")]),
    ("/NewViewSet/", [("Template", "str:ViewSet"), ("Type", "str:ViewSet"), ("OnNew Descr", "str:void")]),
]

text = ""
for name, keys in SECTIONS:
    text += "[%s]\r\n" % name
    for key, value in keys:
        text += "%s=%s\r\n" % (key, value)
    text += "\r\n"

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "room.ini"), "wb") as f:
    f.write(text.encode("ascii"))
