#!/usr/bin/env python3
"""Refuses a frame that lays out the page itself: a frame that grows with its contents sizes itself
through CReserve::ResizeToContent, and the document alone (CKXDocument::KeepFramesOnPages) moves the
frames that it covers or that cross a page's end. A function of a frame's code (the studies, the
illustrations, the frames of the plotting core and of the 3-D view) that walks the document's list
of frames and moves one of them is a second way, which the page's rules would not reach.

Run with --src <the src folder>."""

import argparse
import os
import re
import sys

FRAME_FOLDERS = ("studies", "illustrations", "reserves", "gl3d")
WALK = re.compile(r"\bm_Reserves\b|\bGetReserveList\s*\(")
# A frame moved or sized: the receiver is a frame pointer, never a device context drawing a line.
MOVE = re.compile(r"\b(?!pDC\b|dc\b|pdc\b)(\w+)\s*->\s*(MoveTo|MoveBy|SetRect|SetRectPrecise|MoveHandleTo)\s*\(")


def functions(lines):
    """(first line, lines) of each top-level function body: from a line opening at the margin to the
    closing brace at the margin."""
    start = None
    for i, line in enumerate(lines):
        if start is None and line[:1] not in ("", " ", "\t", "}", "#", "/") and line.rstrip().endswith("{"):
            start = i
        elif start is not None and line.startswith("}"):
            yield start, lines[start:i + 1]
            start = None


def check(src):
    faults = []
    for folder in FRAME_FOLDERS:
        for root, dirs, files in os.walk(os.path.join(src, folder)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz")]
            for name in files:
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = [l.split("//", 1)[0] for l in f.read().splitlines()]
                for first, body in functions(lines):
                    if not any(WALK.search(l) for l in body):
                        continue
                    for k, line in enumerate(body):
                        m = MOVE.search(line)
                        if m and m.group(1) != "this":
                            faults.append(f"{os.path.relpath(path, src)}:{first + k + 1}: a frame moves the document's "
                                          f"frames ({m.group(1)}->{m.group(2)}): the page's layout is "
                                          "CKXDocument::KeepFramesOnPages, reached through CReserve::ResizeToContent")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True)
    args = parser.parse_args()
    faults = check(args.src)
    for fault in faults:
        print(fault)
    if not faults:
        print("no frame moves the document's frames itself")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
