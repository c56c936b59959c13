#!/usr/bin/env python3
"""Draws the generated text frames' toolbars and the user information dialog's picture:
src/res/toolbar388.bmp (the text frame's ten buttons, date format, lock), toolbar390.bmp (the ten,
page number format), toolbar543.bmp (background, three alignments, personal information, parameter
list), 16 x 15 each, light grey transparent; src/res/personal545.bmp, 32 x 32. Run from the
repository's root after changing a picture; the files are kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("text_toolbar", os.path.join(HERE, "make_text_toolbar.py"))
tt = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tt)

BLACK, GREY, WHITE = tt.BLACK, tt.GREY, (255, 255, 255)
BLUE, RED = (0, 0, 160), (200, 0, 0)


def calendar(x, y):
    if 2 <= x <= 13 and 2 <= y <= 13:
        if x in (2, 13) or y in (2, 13):
            return BLACK
        if y in (3, 4):
            return RED
        if y in (7, 10) and x % 3 == 1:
            return BLUE
        return WHITE
    return None


def padlock(x, y):
    if 4 <= x <= 11 and 7 <= y <= 13:
        return BLACK if x in (4, 11) or y in (7, 13) else (220, 180, 0)
    if 5 <= x <= 10 and 2 <= y <= 6 and (x in (5, 10) or y == 2):
        return BLACK
    return None


def page_number(x, y):
    if 3 <= x <= 12 and 1 <= y <= 13:
        if x in (3, 12) or y in (1, 13):
            return BLACK
        # "#" in the middle of the page
        if (x in (6, 9) and 4 <= y <= 10) or (y in (5, 9) and 5 <= x <= 10):
            return BLUE
        return WHITE
    return None


def person(x, y):
    dx, dy = x - 7.5, y - 4.5
    if dx * dx + dy * dy <= 7:
        return (240, 200, 160)
    if 3 <= x <= 12 and 8 <= y <= 13 and abs(x - 7.5) <= (y - 6):
        return BLUE
    return None


TEXT = tt.SHAPES[:10]
DATE = TEXT + [calendar, padlock]
PAGE = TEXT + [page_number]
PERSONAL = [tt.SHAPES[0], tt.SHAPES[7], tt.SHAPES[8], tt.SHAPES[9], person, tt.SHAPES[10]]


def strip(path, shapes):
    tt.write_bmp(path, tt.W * len(shapes), tt.H, lambda x, y: shapes[x // tt.W](x % tt.W, y) or GREY)


def picture(x, y):
    # A card with a person and three lines of text, on the dialog's grey.
    if 1 <= x <= 30 and 4 <= y <= 27:
        if x in (1, 30) or y in (4, 27):
            return (128, 128, 128)
        p = person((x - 3) // 1.2, (y - 7) // 1.2) if x < 17 else None
        if p:
            return p
        if x >= 18 and x <= 27 and y in (10, 15, 20):
            return BLACK
        return WHITE
    return GREY


if __name__ == "__main__":
    strip("src/res/toolbar388.bmp", DATE)
    strip("src/res/toolbar390.bmp", PAGE)
    strip("src/res/toolbar543.bmp", PERSONAL)
    tt.write_bmp("src/res/personal545.bmp", 32, 32, picture)
