#!/usr/bin/env python3
"""Draws the zoom operator's icons (649 zoomed, 650 not zoomed) and the bitmaps of its tool bar 682 and
flyouts 680 (area shapes) and 686 (how the area follows another input). Toolbar buttons are 16 x 15,
light grey (192, 192, 192) transparent. Run from the repository's root after changing a picture; the
files are kept in the tree.
"""
import math

from make_bitmaps import GREY, glyphs, write_bmp
import make_view_icons

BLACK, BLUE, RED, WHITE = (0, 0, 0), (0, 90, 200), (200, 0, 0), (255, 255, 255)
SURFACE = (120, 170, 230)


def surface_with(inner, bottom=12):
    """A framed surface (blue) down to row bottom with the shape inner(x, y) drawn over it."""
    def f(x, y):
        c = inner(x, y)
        if c:
            return c
        if x in (1, 14) and 2 <= y <= bottom or y in (2, bottom) and 1 <= x <= 14:
            return BLACK
        if 2 <= x <= 13 and 3 <= y < bottom:
            return SURFACE
        return None
    return f


def unit_mode(inner):
    """A shorter surface with the mark of the mode under it."""
    return surface_with(inner, bottom=10)


def rectangle_area(x, y):
    if (x in (4, 10) and 5 <= y <= 9) or (y in (5, 9) and 4 <= x <= 10):
        return RED
    return None


def circle_area(x, y):
    d = math.hypot(x - 7.5, y - 7.0)
    return RED if 2.6 <= d <= 3.6 else None


def polygon_area(x, y):
    # A free outline: a wedge through four points.
    pts = [(3, 9), (6, 4), (11, 6), (9, 10)]
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        n = max(abs(bx - ax), abs(by - ay))
        for i in range(n + 1):
            if round(ax + (bx - ax) * i / n) == x and round(ay + (by - ay) * i / n) == y:
                return RED
    return None


def small_area(x, y):
    if (x in (4, 10) and 4 <= y <= 8) or (y in (4, 8) and 4 <= x <= 10):
        return RED
    return None


def by_points(x, y):
    # A row of dots under the area: the area follows the number of points.
    if y == 13 and x % 3 == 1 and 1 <= x <= 13:
        return BLACK
    return small_area(x, y)


def by_lengths(x, y):
    # A ruler under the area: the area follows the lengths.
    if y == 14 and 1 <= x <= 14 or y in (12, 13) and x in (1, 14) or y == 13 and x in (5, 10):
        return BLACK
    return small_area(x, y)


def free(x, y):
    # A double arrow under the area: the fractions are kept whatever the size.
    if y == 13 and 2 <= x <= 13 or (x, y) in ((3, 12), (3, 14), (12, 12), (12, 14)):
        return BLACK
    return small_area(x, y)


def zoom_glass(x, y):
    # A magnifier over the middle of the surface.
    d = math.hypot(x - 6.5, y - 6.5)
    if 2.5 <= d <= 3.5:
        return BLACK
    if d < 2.5:
        return WHITE
    if 9 <= x <= 12 and 9 <= y <= 12 and abs(x - y) <= 1:
        return BLACK
    return None


def no_zoom(x, y):
    # The whole surface kept: no magnifier, the frame only, crossed out.
    if 3 <= x <= 12 and 3 <= y <= 11 and (x - 3 == y - 3 or x - 3 == 11 - y):
        return RED
    return None


def write_icon(path, inner):
    """A 32 x 32 icon, as the levelling methods' icons: the surface with the shape over it, each
    picture pixel drawn as two by two."""
    base = surface_with(inner)
    make_view_icons.S = 32
    make_view_icons.write_ico(path, lambda x, y: base(x // 2, y // 2))


if __name__ == "__main__":
    W = 16

    def bar(path, shapes):
        # The images are 16 wide, 15 high; transparent where a shape draws nothing.
        def cell(shape):
            return lambda x, y: shape(x, y) if y < 15 else None
        write_bmp(path, W * len(shapes), 15, glyphs(W, [cell(s) for s in shapes]))

    write_icon("src/res/zoomed649.ico", zoom_glass)
    write_icon("src/res/not_zoomed650.ico", no_zoom)
    # 680: rectangle, user-defined outline, circle (41501, 41503, 41502).
    bar("src/res/toolbar680.bmp", [surface_with(rectangle_area), surface_with(polygon_area), surface_with(circle_area)])
    # 682: the two flyout buttons, showing the rectangle and the points mode until the operator says.
    bar("src/res/toolbar682.bmp", [surface_with(rectangle_area), unit_mode(by_points)])
    # 686: by points, by lengths, free (41505, 41504, 41506).
    bar("src/res/toolbar686.bmp", [unit_mode(by_points), unit_mode(by_lengths), unit_mode(free)])
