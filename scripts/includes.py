#!/usr/bin/env python3
"""How the files of one folder include each other.

A module is a header with its source (world.h and world.cpp are one). For
each folder named, prints the circles of modules that include each other
(strongly connected sets of more than one module), and the includes that
run up: the ones a depth-first walk from the folder's modules, in name
order, finds going back to a module still on its path. Those are the
includes to cut to make the folder a stack of layers.

  scripts/includes.py [--max-circle N] [--max-up N] folder...

With --max-circle or --max-up it exits with 1 when a folder has a larger
circle or more includes running up, so a test can hold the line.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def modules(root, folder):
    """Module name -> list of (included module, line) within the folder."""
    files = {}
    base = os.path.join(root, folder)
    for dirpath, _, names in os.walk(base):
        for name in names:
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, stem), base)
            files.setdefault(rel, []).append(os.path.join(dirpath, name))
    headers = {}
    for rel, paths in files.items():
        for p in paths:
            if p.endswith(".h"):
                headers[os.path.relpath(p, root)] = rel
    graph = {}
    for rel, paths in sorted(files.items()):
        edges = []
        for p in sorted(paths):
            with open(p, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = headers.get(m.group(1))
                    if target is None:
                        # An include relative to the including file.
                        near = os.path.relpath(
                            os.path.join(os.path.dirname(p), m.group(1)), root)
                        target = headers.get(near)
                    if target is not None and target != rel:
                        edges.append((target, "%s:%d" % (os.path.relpath(p, root), n)))
        graph[rel] = edges
    return graph


def circles(graph):
    """Tarjan's strongly connected sets, larger than one module."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w, _ in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def upward(graph):
    """Include lines that a walk in name order finds going back up its path."""
    state, ups = {}, []

    def walk(v):
        state[v] = 1
        for w, where in graph[v]:
            if state.get(w) == 1:
                ups.append((v, w, where))
            elif w not in state:
                walk(w)
        state[v] = 2

    for v in sorted(graph):
        if v not in state:
            walk(v)
    return ups


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--max-circle", type=int)
    ap.add_argument("--max-up", type=int)
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    bad = False
    for folder in args.folders:
        graph = modules(args.root, folder)
        circ = circles(graph)
        ups = upward(graph)
        largest = max((len(c) for c in circ), default=0)
        print("%s: %d modules, largest circle %d, %d includes running up"
              % (folder, len(graph), largest, len(ups)))
        if not args.quiet:
            for c in circ:
                print("  circle of %d: %s" % (len(c), " ".join(c)))
            for v, w, where in ups:
                print("  up: %s -> %s (%s)" % (v, w, where))
        if args.max_circle is not None and largest > args.max_circle:
            bad = True
        if args.max_up is not None and len(ups) > args.max_up:
            bad = True
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
