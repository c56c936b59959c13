#!/usr/bin/env python3
"""Reads the includes of a source tree and names every one that runs up the floors.

    check_includes.py [--src DIR] [--floors FILE] [--graph]

Each source file belongs to the nearest folder the floors table names. An include of our own (quoted) is
found beside the including file, then by its path under the tree, then by its file name (header names
are unique in the tree). Tests (tests/, fuzz/, testkit/) are left out: they may reach any floor. Exits 1
and prints "file: #include "x.h" (folder, floor n) reaches folder (floor m)" for each include that runs
up; 0 when there is none.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SKIPPED = {"tests", "fuzz", "testkit", "deliverables"}


def read_floors(path):
    floors, forbid = {}, set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "forbid":
                if len(words) != 3:
                    raise SystemExit(f"{path}: forbid takes two folders: {line.strip()}")
                forbid.add((words[1], words[2]))
            else:
                for folder in words[1:]:
                    floors[folder] = int(words[0])
    return floors, forbid


def folder_of(rel, floors):
    parts = rel.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in floors:
            return candidate
        parts.pop()
    return None


def sources(src):
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".hpp", ".inl")):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


def check(src, floors_path, graph=False):
    floors, forbid = read_floors(floors_path)
    files = list(sources(src))
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    problems, edges = [], {}
    for rel in files:
        here = folder_of(rel, floors)
        if here is None:
            continue
        with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for inc in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
            if beside in files:
                target = beside
            elif inc in files:
                target = inc
            else:
                found = by_name.get(os.path.basename(inc), [])
                if len(found) != 1:
                    continue  # not ours, or the platform's generated tables
                target = found[0]
            there = folder_of(target, floors)
            if there is None or there == here:
                continue
            edges.setdefault((here, there), []).append(rel)
            if floors[there] > floors[here] or (here, there) in forbid:
                problems.append(f'{rel}: #include "{inc}" ({here}, floor {floors[here]}) reaches '
                                f'{there} (floor {floors[there]})')
    if graph:
        for (a, b), who in sorted(edges.items()):
            print(f"{a} -> {b}: {len(who)}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", default=os.path.join(here, "..", "..", "src"))
    ap.add_argument("--floors", default=os.path.join(here, "floors.txt"))
    ap.add_argument("--graph", action="store_true")
    args = ap.parse_args()
    problems = check(args.src, args.floors, args.graph)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) run up the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
