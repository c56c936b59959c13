#!/usr/bin/env python3
"""Draws the icons of the results pieces (src/res/): the overflow mark of a results block that is cut
at its right edge, and the seven point symbols of the statistics graph options. Run from the
repository's root (python3 tools/make_results_icons.py) after changing a picture; the files are kept
in the tree.
"""
from make_status_icons import write_ico


RED = (220, 0, 0)
INK = (0, 0, 0)


def overflow(x, y):
    # Drawn 10 pixels left of and 6 above the block's corner: a small arrow pointing right fits there.
    if 1 <= x <= 6 and abs(y - 2) <= (6 - x) * 0.5:
        return RED
    return None


def square(x, y):
    return INK if 4 <= x <= 11 and 4 <= y <= 11 else None


def hollow_square(x, y):
    return INK if 4 <= x <= 11 and 4 <= y <= 11 and (x in (4, 11) or y in (4, 11)) else None


def circle(x, y):
    return INK if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 18 else None


def triangle(x, y):
    return INK if 3 <= y <= 12 and abs(x - 7.5) <= (y - 3) / 2 + 0.5 else None


def diamond(x, y):
    return INK if abs(x - 7.5) + abs(y - 7.5) <= 5 else None


def plus(x, y):
    return INK if (7 <= x <= 8 and 3 <= y <= 12) or (7 <= y <= 8 and 3 <= x <= 12) else None


def cross(x, y):
    return INK if 3 <= x <= 12 and 3 <= y <= 12 and (abs(x - y) <= 0 or abs(x + y - 15) <= 0 or abs(x - y) == 1 or abs(x + y - 15) == 1) else None


if __name__ == "__main__":
    write_ico("src/res/list_overflow299.ico", overflow)
    for name, f in (("787", square), ("788", circle), ("789", triangle), ("790", plus), ("791", cross),
                    ("792", diamond), ("793", hollow_square)):
        write_ico("src/res/graph_symbol%s.ico" % name, f)
