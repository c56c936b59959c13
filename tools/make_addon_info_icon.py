#!/usr/bin/env python3
"""Draws the icon of the roots of the external functions information dialog: src/res/addons869.ico,
a plug-in block, 16 x 16. Run from the repository's root after changing the picture; the file is kept
in the tree.
"""
import sys

sys.path.insert(0, "tools")
from make_view_icons import write_ico  # noqa: E402

DARK = (40, 40, 110)
FILL = (90, 140, 220)


def addon(x, y):
    # A block with a tab on its top and on its right, the shape of a piece that fits another.
    body = 2 <= x <= 11 and 4 <= y <= 13
    top = 5 <= x <= 8 and 1 <= y <= 3
    right = 12 <= x <= 14 and 7 <= y <= 10
    if body or top or right:
        edge = (x in (2, 11) and 4 <= y <= 13 and not (x == 11 and 7 <= y <= 10)) or y == 13 and 2 <= x <= 11 \
            or (y == 4 and 2 <= x <= 11 and not 5 <= x <= 8) or (top and (x in (5, 8) or y == 1)) \
            or (right and (y in (7, 10) or x == 14))
        return DARK if edge else FILL
    return None


if __name__ == "__main__":
    write_ico("src/res/addons869.ico", addon)
