#!/usr/bin/env python3
"""Assembles a runnable installation of the sample game, step by step.

    assemble.py BUILD INSTALL

BUILD is a build folder that holds apps/game and hosttools/projbuild; INSTALL
the folder to fill (made when missing). Each step runs only when what it
makes is missing or older than what it is made from, so a second run with
nothing changed does nothing:

  - the game's pictures, sounds, word tables, font and value-base text
    (content/make_sample.py with content/make_scenes.py), and the voices
    of the sign-in (content/make_signin.py's texts) into INSTALL;
  - the project INSTALL/.built/sample.qpj, compiled from that text by
    projbuild, and a copy of it as INSTALL/sample.qpj, the project the game
    plays and the tool edits. A sample.qpj that the tool changed is played
    as it is until the sources change; then it is kept as sample-edited.qpj
    and the new project takes its place;
  - the program INSTALL/game (the game's program folder is the folder of the
    running program), and the interface data and "blank.ini" of content/;
  - the folder INSTALL/out/ for the players' files;
  - INSTALL/Tool.ini: autoload and autorun, the crash log, the start-up
    messages and the [FS] mounts, in the installer's form
    "Trans, <folder>". The folders are named relative to the installation
    (the game's program folder), so a copy of it plays and saves in its own
    folders. A Tool.ini that already names these folders is kept, with what
    the tool wrote into it;
  - the intro and credits animations and their voices
    (content/make_intro.py) into INSTALL/anim/: the sample's, or where
    Tool.ini plays another project than sample.qpj (a teacher's own game),
    a sign, a title and credits in words that fit any game, drawn anew when
    Tool.ini changes from the one to the other (INSTALL/.built/intro-words
    notes which it holds);
  - the installation CD in the folder INSTALL-cd beside it
    (content/make_cd.py: setup, its screens and script, the game and its
    files), which BUILD's apps/setup, apps/uninstaller and hosttools/packwrite
    make. It gets the project built from content/, not one the tool
    changed, unless the environment has PLAY_SHIP_EDITED=1. An installation
    whose Tool.ini names another project (a teacher's own game) gets no CD
    from this step: a CD made here is the sample's, under the sample's name,
    and would install that game in the sample's place. make_cd.py with
    --name makes its CD.

Every file is written beside its name and renamed into place, so a run that
is stopped leaves each file old or new.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

MOUNTS = ["/SignIn/", "/curs/", "/pics/", "/sfx/", "/words/", "/anim/", "/Game Interface/", "/Tool Interface/", "/out/"]
# Folders of content/ copied whole, and single files.
TREES = ["Game Interface", "Tool Interface", "SignIn", "curs", "sfx"]
FILES = ["blank.ini", "silence.wav"]

MESSAGES = [
    ("Error", "Marbleby"),
    ("AlreadyRunning", "Marbleby is running already."),
    ("CDNotFound", "The game's files are missing. Please build the installation again."),
    ("SoundUnavailable", "No sound output could be opened."),
    ("CannotSwitchVideoMode", "The display cannot show 640 x 480."),
    ("BadInstall", "The game's project is missing or damaged. Please build the installation again."),
]


def newer(src, dst):
    """Whether dst is missing or older than src (a file or a list of files)."""
    if not os.path.exists(dst):
        return True
    srcs = src if isinstance(src, list) else [src]
    t = os.path.getmtime(dst)
    return any(os.path.getmtime(s) > t for s in srcs)


def place(path, data):
    tmp = path + ".new~"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def copy(src, dst):
    """Copies when dst is missing or differs in time or size; keeps the mode."""
    if os.path.exists(dst):
        a, b = os.stat(src), os.stat(dst)
        if a.st_size == b.st_size and int(a.st_mtime) <= int(b.st_mtime):
            return False
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    tmp = dst + ".new~"
    shutil.copy2(src, tmp)
    os.replace(tmp, dst)
    return True


def copy_tree(src, dst):
    n = 0
    for root, _, files in os.walk(src):
        for name in files:
            if name.endswith(".new~") or name.endswith(".py"):
                continue
            s = os.path.join(root, name)
            n += copy(s, os.path.join(dst, os.path.relpath(s, src)))
    return n


def tool_ini():
    lines = ["[main]", "autoload=sample.qpj", "autorun=Intro", "CrashLog=1", "", "[Messages]"]
    lines += ["%s=%s" % kv for kv in MESSAGES]
    lines += ["", "[FS]"]
    # Relative to the game's own folder: the game mounts them from there.
    for mount in MOUNTS:
        lines.append("%s=Trans, %s\\" % (mount, mount.strip("/")))
    return "\r\n".join(lines) + "\r\n"


def fs_lines(text):
    out = []
    in_fs = False
    for line in text.replace("\r", "").split("\n"):
        s = line.strip()
        if s.startswith("["):
            in_fs = s.lower() == "[fs]"
        elif in_fs and "=" in s:
            out.append(s.replace(" ", ""))
    return sorted(out)


def main_settings(install):
    """The project and the first screen that INSTALL's Tool.ini names in
    [main] (autoload, autorun), so a teacher's own project goes onto the CD
    as it plays in the installation; the sample's where they are missing."""
    found = {"autoload": "sample.qpj", "autorun": "Intro"}
    for name in os.listdir(install):
        if name.lower() != "tool.ini":
            continue
        with open(os.path.join(install, name), "rb") as f:
            section = ""
            for line in f.read().decode("latin-1").replace("\r", "").split("\n"):
                line = line.strip()
                if line.startswith("["):
                    section = line.lower()
                elif section == "[main]" and "=" in line:
                    key, value = (part.strip() for part in line.split("=", 1))
                    if key.lower() in found and value:
                        found[key.lower()] = value
    project = found["autoload"]
    if os.path.basename(project) != project or not project.lower().endswith(".qpj"):
        sys.exit("autoload=%s: the project must be a .qpj file in the installation's own folder" % project)
    return project, found["autorun"]


def intro_words(install):
    """Whose words the installation's intro and credits show: "sample", or
    "game" (words that fit any game) where it plays another game; anything
    else is a drawing that did not end. An installation without the note
    was drawn before there was a choice: the sample's."""
    try:
        with open(os.path.join(install, ".built", "intro-words"), "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return "sample"


def intro_step(install, project, maker, writer):
    """Draws the intro and the credits when their sources changed, and when
    Tool.ini changed between the sample and another game: a teacher's game
    shows no sign, title or credits of the sample, but words that fit any
    game (content/make_cd.py's GAME_WORDS), and the sample's own come back
    when the installation plays the sample again, as its CD carries them."""
    intro = os.path.join(HERE, "make_intro.py")
    game = project.lower() != "sample.qpj"
    words = "game" if game else "sample"
    sources = [intro, maker, writer] + ([os.path.join(HERE, "make_cd.py")] if game else [])
    if not newer(sources, os.path.join(install, "anim", "introLast.ani")) and intro_words(install) == words:
        return []
    note = os.path.join(install, ".built", "intro-words")
    os.makedirs(os.path.dirname(note), exist_ok=True)
    # Noted as unfinished first: a run stopped halfway draws them again.
    place(note, b"drawing")
    subprocess.run([sys.executable, intro, install] + (["--game"] if game else []), check=True)
    place(note, words.encode("latin-1"))
    return ["intro and credits in words that fit any game" if game else "intro"]


def same_bytes(a, b):
    if not (os.path.exists(a) and os.path.exists(b)) or os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def built_project(install):
    """The project as projbuild made it from content/, kept apart from the
    one the installation plays, which the tool may change."""
    return os.path.join(install, ".built", "sample.qpj")


def project_step(projbuild, ini, install):
    """Builds the project when its sources changed and puts it in place of
    the played one; a played one that the tool changed is first kept as
    sample-edited.qpj (or -2, -3 ...), never overwritten."""
    qpj, built = os.path.join(install, "sample.qpj"), built_project(install)
    did = []
    if newer([ini, projbuild], built):
        edited = os.path.exists(qpj) and not same_bytes(qpj, built)
        os.makedirs(os.path.dirname(built), exist_ok=True)
        subprocess.run([projbuild, built, ini], check=True, stdout=subprocess.DEVNULL)
        did.append("project")
        if edited and not same_bytes(qpj, built):
            n, keep = 1, os.path.join(install, "sample-edited.qpj")
            while os.path.exists(keep):
                n += 1
                keep = os.path.join(install, "sample-edited-%d.qpj" % n)
            os.replace(qpj, keep)
            did.append("the tool's changes of sample.qpj kept in " + os.path.basename(keep))
    if not os.path.exists(qpj):
        tmp = qpj + ".new~"
        shutil.copyfile(built, tmp)
        os.replace(tmp, qpj)
    return did


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: assemble.py BUILD INSTALL")
    build, install = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    game = os.path.join(build, "apps", "game")
    projbuild = os.path.join(build, "hosttools", "projbuild")
    for prog in (game, projbuild):
        if not os.path.exists(prog):
            sys.exit("assemble.py: %s is not built" % prog)
    os.makedirs(install, exist_ok=True)
    did = []

    maker = os.path.join(HERE, "make_sample.py")
    writer = os.path.join(HERE, "rlm.py")
    ini = os.path.join(install, "sample.ini")
    if newer([maker, os.path.join(HERE, "make_scenes.py"), os.path.join(HERE, "make_signin.py"), writer], ini):
        subprocess.run([sys.executable, maker, install], check=True)
        did.append("content")
    did += project_step(projbuild, ini, install)
    if copy(game, os.path.join(install, "game")):
        did.append("game")
    copied = sum(copy_tree(os.path.join(HERE, t), os.path.join(install, t))
                 for t in TREES if os.path.isdir(os.path.join(HERE, t)))
    copied += sum(copy(os.path.join(HERE, f), os.path.join(install, f))
                  for f in FILES if os.path.exists(os.path.join(HERE, f)))
    if copied:
        did.append("%d files" % copied)
    for mount in MOUNTS:
        os.makedirs(os.path.join(install, mount.strip("/")), exist_ok=True)

    text = tool_ini()
    path = os.path.join(install, "Tool.ini")
    old = None
    for name in os.listdir(install):
        if name.lower() == "tool.ini":
            with open(os.path.join(install, name), "rb") as f:
                old = f.read().decode("latin-1")
            path = os.path.join(install, name)
    if old is None or fs_lines(old) != fs_lines(text):
        place(path, text.encode("latin-1"))
        did.append("Tool.ini")
    # After Tool.ini, which says whose game the intro and credits are for.
    project = main_settings(install)[0]
    did += intro_step(install, project, maker, writer)
    print("%s: %s" % (install, ", ".join(did) if did else "up to date"))
    if project.lower() != "sample.qpj":
        # A CD made here carries the sample's name, so it would install this
        # other game in the sample's place: its CD needs a name of its own.
        print("%s: Tool.ini plays %s, not the sample, so no CD is made beside it; "
              "content/make_cd.py BUILD INSTALL CD --name NAME makes its own" % (install, project))
        return
    qpj, built = os.path.join(install, "sample.qpj"), built_project(install)
    ship_edited = os.environ.get("PLAY_SHIP_EDITED") == "1"
    if not same_bytes(qpj, built):
        print("%s: sample.qpj holds changes made in the tool and is played as it is; the CD gets %s"
              % (install, "it too (PLAY_SHIP_EDITED=1)" if ship_edited
                 else "the project built from content/ (PLAY_SHIP_EDITED=1 ships the changed one)"))
    sys.stdout.flush()
    cd_args = [] if ship_edited else ["--project", built]
    subprocess.run([sys.executable, os.path.join(HERE, "make_cd.py"), build, install, install + "-cd"] + cd_args,
                   check=True)


if __name__ == "__main__":
    main()
