#!/usr/bin/env python3
"""Draws the cursor of the selectable motifs (src/res/motif_select724.bin, 32 x 32 monochrome): an
arrow with a closed blob beside it, the motif it picks. Run from the repository's root after a change;
the file is kept in the tree. Reuses the contour cursors' drawing and writer.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_contour_cursors import arrow_cursor, write_cursor  # noqa: E402


def motif_sign(px, cx=23, cy=23):
    # An uneven closed outline, as a watershed basin looks.
    for a in range(0, 360, 4):
        t = math.radians(a)
        r = 6 + 1.5 * math.sin(3 * t)
        px[(round(cx + r * math.cos(t)), round(cy + r * math.sin(t)))] = "X"
    px[(cx, cy)] = px[(cx + 1, cy)] = px[(cx, cy + 1)] = px[(cx + 1, cy + 1)] = "X"


if __name__ == "__main__":
    px, hot = arrow_cursor(motif_sign)
    write_cursor("src/res/motif_select724.bin", px, hot)
