#!/usr/bin/env python3
"""Draws the step-height profiler's traverse arrows (src/res/): right 597 and left 600, 32 x 32, a
dark arrow on a clear ground, shown on the measurement dialog's move buttons.
Run from the repository's root (python3 tools/make_quantrel_icons.py) after changing a picture."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_status_icons import write_ico  # noqa: E402

SIZE = 32
ARROW, EDGE = (30, 70, 160), (10, 25, 70)


def arrow(right):
    def pixel(x, y):
        u = x if right else SIZE - 1 - x
        dy = abs(y - 15.5)
        # Shaft from 4 to 17, head from 16 to 28.
        inside = (4 <= u <= 17 and dy <= 4) or (16 <= u <= 28 and dy <= (28 - u) * 1.0)
        if not inside:
            return None
        near = ((4 <= u - 1 <= 17 and dy <= 4) or (16 <= u + 1 <= 28 and dy + 1 <= (28 - u - 1) * 1.0))
        return ARROW if near and dy <= 3 or (u > 17 and dy + 1 <= 28 - u) else EDGE
    return pixel


write_ico("src/res/quantrel_right597.ico", arrow(True), SIZE)
write_ico("src/res/quantrel_left600.ico", arrow(False), SIZE)
