#!/usr/bin/env python3
"""Draws the pictures of the levelling and line correction dialogs (src/res/): icons 717 free contour,
718 rectangular contour, 719 least-squares plane, 720 plane through three points, 904 band, and the
bitmaps 731 line by line, 732 column by column, 733 line fitted, 734 mean, 872 the included zone.
Bitmaps are drawn on light grey (192, 192, 192), their transparent colour. Run from the repository's
root after changing a picture; the files are kept in the tree.
"""
from make_bitmaps import GREY, write_bmp
import make_view_icons

BLACK, BLUE, RED, WHITE = (0, 0, 0), (0, 90, 200), (200, 0, 0), (255, 255, 255)
SURFACE = (120, 170, 230)
EXCLUDED = (110, 110, 110)


def on_line(x, y, x0, y0, x1, y1, width=0.6):
    """Within width of the segment (x0, y0)-(x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
    px, py = x0 + t * dx - x, y0 + t * dy - y
    return px * px + py * py <= width * width


def surface(inner):
    """A framed blue surface filling the icon with inner(x, y) drawn over it."""
    def f(x, y):
        c = inner(x, y)
        if c:
            return c
        if x in (1, 14) and 2 <= y <= 13 or y in (2, 13) and 1 <= x <= 14:
            return BLACK
        if 2 <= x <= 13 and 3 <= y <= 12:
            return SURFACE
        return None
    return f


def free_contour(x, y):
    pts = [(4, 5), (10, 4), (12, 9), (7, 11), (3, 9), (4, 5)]
    return RED if any(on_line(x, y, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1)) else None


def rect_contour(x, y):
    return RED if (x in (4, 11) and 5 <= y <= 10) or (y in (5, 10) and 4 <= x <= 11) else None


def band(x, y):
    return RED if x in (6, 9) and 3 <= y <= 12 else (WHITE if 7 <= x <= 8 and 3 <= y <= 12 else None)


def plane(x, y):
    """A tilted plane seen edge on, and the fitted line through its points."""
    if on_line(x, y, 1, 12, 14, 4):
        return RED
    if (x, y) in ((3, 9), (6, 10), (8, 7), (11, 7), (13, 4)):
        return BLACK
    return None


def three_points(x, y):
    for cx, cy in ((4, 11), (12, 10), (8, 4)):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if d <= 2:
            return RED
        if d <= 5:
            return BLACK
    return BLUE if on_line(x, y, 4, 11, 12, 10, 0.5) or on_line(x, y, 12, 10, 8, 4, 0.5) or \
        on_line(x, y, 8, 4, 4, 11, 0.5) else None


W, H = 24, 16


def rows(horizontal):
    """A surface scanned line by line, an arrow along the lines."""
    def f(x, y):
        if x in (1, 22) and 1 <= y <= 14 or y in (1, 14) and 1 <= x <= 22:
            return BLACK
        if 2 <= x <= 21 and 2 <= y <= 13:
            along, across = (x, y) if horizontal else (y + 4, x - 4)
            if across in (4, 7, 10) and 4 <= along <= 18:
                return RED if across == 7 else BLUE
            if across == 7 and 15 <= along <= 19:
                return RED
            if abs(across - 7) == 1 and along in (17, 18) or abs(across - 7) == 2 and along == 17:
                return RED
            return WHITE
        return None
    return f


def columns(x, y):
    """The arrow and lines turned upright."""
    if x in (1, 22) and 1 <= y <= 14 or y in (1, 14) and 1 <= x <= 22:
        return BLACK
    if not (2 <= x <= 21 and 2 <= y <= 13):
        return None
    if x in (7, 11, 15) and 3 <= y <= 12:
        return RED if x == 11 else BLUE
    if abs(x - 11) == 1 and y in (4, 5) or abs(x - 11) == 2 and y == 5:
        return RED
    return WHITE


def profile_height(x):
    return 9 + (x - 2) * -0.25 + (2 if x % 5 == 0 else 0) - (1 if x % 3 == 0 else 0)


def profile_and(fit):
    """A rough profile (blue) and the fitted line of the method (red)."""
    def f(x, y):
        if not (1 <= x <= 22 and 1 <= y <= 14):
            return None
        if fit(x, y):
            return RED
        if 2 <= x <= 21 and abs(y - round(profile_height(x))) == 0:
            return BLUE
        return None
    return f


def ls_line(x, y):
    return on_line(x, y, 2, 10, 21, 5, 0.5)


def mean_line(x, y):
    return y == 7 and 2 <= x <= 21


ZW, ZH = 48, 48


def zone(x, y):
    """A surface with an excluded region (grey) and the included rest (blue) inside a red contour."""
    if x in (1, 46) and 1 <= y <= 46 or y in (1, 46) and 1 <= x <= 46:
        return BLACK
    if not (2 <= x <= 45 and 2 <= y <= 45):
        return GREY
    if (x - 30) ** 2 + (y - 18) ** 2 <= 64:
        return EXCLUDED
    if (x in (8, 38) and 8 <= y <= 38) or (y in (8, 38) and 8 <= x <= 38):
        return RED
    return SURFACE


def grey(f):
    return lambda x, y: f(x, y) or GREY


if __name__ == "__main__":
    make_view_icons.write_ico("src/res/contour_free717.ico", surface(free_contour))
    make_view_icons.write_ico("src/res/contour_rectangle718.ico", surface(rect_contour))
    make_view_icons.write_ico("src/res/level_plane719.ico", plane)
    make_view_icons.write_ico("src/res/level_three_points720.ico", surface(three_points))
    make_view_icons.write_ico("src/res/band904.ico", surface(band))
    write_bmp("src/res/line_by_line731.bmp", W, H, grey(rows(True)))
    write_bmp("src/res/column_by_column732.bmp", W, H, grey(columns))
    write_bmp("src/res/line_ls733.bmp", W, H, grey(profile_and(ls_line)))
    write_bmp("src/res/line_mean734.bmp", W, H, grey(profile_and(mean_line)))
    write_bmp("src/res/zone872.bmp", ZW, ZH, zone)
