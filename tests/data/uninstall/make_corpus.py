#!/usr/bin/env python3
"""Seeds of the uninstall-plan fuzz target: zuninst.ini files in the form the
installer writes (sections in the order first written, "key = value" lines
ending in CR LF, shortcut lines of ten quoted fields), an attacker's list, and
a packed copy made with the project's own packer.

    make_corpus.py OUT_FOLDER LZSSPAGE_PROGRAM
"""
import os
import subprocess
import sys


def field(s):
    return '"%s"' % (s if s else "0")


def shortcut(args, name, target, workdir, group, desktop):
    return " ".join([field(args), field(name), '"0"', '"0"', field(target), field(workdir), field(group),
                     '"0"', '"0"', '"1"' if desktop else '"0"'])


MESSAGES = [
    ("ASKFORUNINSTALL", '"Remove Prod?" "Prod Uninstall"'),
    ("UNINSTALLNOTCOMPLEATED", '"Prod was not removed." "Prod Uninstall"'),
    ("REMOVEDIRECTORY", '"The folder %s still holds files. Remove them?" "Prod Uninstall"'),
    ("CANNOTREMOVESHORTCUT", '"Cannot remove %s." "Prod Uninstall"'),
    ("UNINSTALLCOMPLEATED", '"Prod has been removed." "Prod Uninstall"'),
    ("ERRORNOTSECTION", '"Missing: %s" "Prod Uninstall"'),
]


def ini(files, shortcuts, messages, target, key):
    out = ["[FILES]"] + ["%d = %s" % (i, f) for i, f in enumerate(files)]
    out += ["[SHORTCUTS]"] + ["%d = %s" % (i, s) for i, s in enumerate(shortcuts)]
    out += ["[Uninstall]"] + ["%s = %s" % m for m in messages]
    if target is not None:
        out += ["[DESTINATION]", "TARGET = " + target]
    if key is not None:
        out += ["[REGISTER]", "KEYNAME = " + key]
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


def main():
    folder, packer = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    plain = ini(["C:\\Games\\Prod\\game", "C:\\Games\\Prod\\Data\\level1.dat", "C:\\Windows\\prod.ini",
                 "C:\\Windows\\SYSTEM\\prodsnd.dll"],
                [shortcut("-data " + "x" * 240, "Play Prod v1.0", "C:\\Games\\Prod\\game", "C:\\Games\\Prod",
                          "\\Kids\\Prod", True),
                 shortcut("", "Read.me", "C:\\Games\\Prod\\readme.txt", "", "\\Kids\\Prod", False)],
                MESSAGES, "C:\\Games\\Prod\\", "Prod")
    attack = ini(["C:\\Games\\Prod\\..\\Other\\keep.txt", "C:\\Users\\notes.txt", "C:\\Games\\Prod.\\x",
                  "C:/Windows//SYSTEM/../x", "Z:\\etc\\passwd", "\\Games\\Other\\x", "C:\\Games\\Prod\\...\\x"],
                 [shortcut("", "..\\Other", "C:\\x", "", "Kids", True),
                  shortcut("", "Other", "C:\\x", "", "Kids\\..\\..", False),
                  shortcut("", "n" * 300, "C:\\x", "", "C:\\Users", False), '"a" "b"'],
                 [("ASKFORUNINSTALL", '"%n%n%s%d%%" "%n"')], "c:\\\\GAMES\\prod\\", "..\\Other")
    root = ini(["C:\\Users\\notes.txt"], [], MESSAGES, "C:\\", "")
    seeds = {"plain": plain, "attack": attack, "root_target": root, "no_target": ini([], [], MESSAGES, None, None)}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    subprocess.run([packer, "pack", os.path.join(folder, "packed"), os.path.join(folder, "plain")], check=True)


if __name__ == "__main__":
    main()
