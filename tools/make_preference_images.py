#!/usr/bin/env python3
"""Draws the pictures of the preference pages (src/res/): the language flags 578 French, 579 German,
580 Italian, 581 Japanese, 582 Spanish, 583 English, 584 English (United States), 878 Chinese,
20446 Polish, and the autoplace icons 413 (stacked frames), 441 (the next free slot), 442 (a jump)
and 443 (an animated scroll). Run from the repository's root after changing a picture; the files are
kept in the tree.
"""
import math
import struct

from make_status_icons import write_ico


def write_bmp(path, w, h, pixel):
    """A 24-bit bottom-up BMP (make_bitmaps.py has the same, but redraws the toolbars when imported)."""
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        data += row + b"\0" * (stride - w * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)

W, H = 30, 20
EDGE = (64, 64, 64)
WHITE, RED, BLUE, GREEN = (255, 255, 255), (206, 17, 38), (0, 56, 168), (0, 146, 70)
BLACK, GOLD, YELLOW, NAVY = (0, 0, 0), (255, 206, 0), (255, 222, 0), (1, 33, 105)


def framed(inner):
    def f(x, y):
        if x in (0, W - 1) or y in (0, H - 1):
            return EDGE
        return inner(x, y)
    return f


def vertical(*colours):
    return framed(lambda x, y: colours[min(len(colours) - 1, x * len(colours) // W)])


def horizontal(*bands):
    """bands: (weight, colour) from the top."""
    total = sum(w for w, _ in bands)

    def f(x, y):
        at = y * total / H
        for w, c in bands:
            if at < w:
                return c
            at -= w
        return bands[-1][1]
    return framed(f)


def japanese(x, y):
    return RED if (x - (W - 1) / 2) ** 2 + (y - (H - 1) / 2) ** 2 <= 5.5 ** 2 else WHITE


def english(x, y):
    cx, cy = (W - 1) / 2, (H - 1) / 2
    if abs(x - cx) <= 1.5 or abs(y - cy) <= 1.5:
        return RED
    if abs(x - cx) <= 3 or abs(y - cy) <= 3:
        return WHITE
    # the diagonals
    d1 = abs((x - cx) * H - (y - cy) * W) / math.hypot(W, H)
    d2 = abs((x - cx) * H + (y - cy) * W) / math.hypot(W, H)
    if min(d1, d2) <= 1.0:
        return RED
    if min(d1, d2) <= 2.2:
        return WHITE
    return NAVY


def english_us(x, y):
    if x < 13 and y < 11:
        return WHITE if (x + y) % 3 == 0 and x % 2 == 1 and y % 2 == 1 else NAVY
    return RED if (y * 13 // H) % 2 == 0 else WHITE


def star(cx, cy, r):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.4
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))

    def inside(x, y):
        hit = False
        for i in range(10):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % 10]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    return inside


STARS = [star(7, 6, 4.5), star(13, 3, 1.6), star(15, 6, 1.6), star(15, 9.5, 1.6), star(13, 12, 1.6)]


def chinese(x, y):
    return YELLOW if any(s(x + 0.5, y + 0.5) for s in STARS) else RED


# The icons: 32 by 32, clear around the drawing.
FRAME, PAGE, DARK, ARROW = (90, 120, 200), (255, 255, 255), (64, 64, 64), (0, 140, 60)


def box(x0, y0, x1, y1, fill, x, y):
    if x0 <= x <= x1 and y0 <= y <= y1:
        return DARK if x in (x0, x1) or y in (y0, y1) else fill
    return None


def stacked_icon(x, y):
    # front to back: the last frame put down is on top
    for k in (2, 1, 0):
        c = box(3 + 5 * k, 3 + 5 * k, 19 + 5 * k, 17 + 5 * k, FRAME, x, y)
        if c:
            return c
    return None


def slots_icon(x, y):
    for i in range(2):
        for j in range(2):
            x0, y0 = 2 + 15 * i, 2 + 15 * j
            c = box(x0, y0, x0 + 12, y0 + 12, FRAME if (i, j) != (1, 1) else PAGE, x, y)
            if c:
                return c
    return None


def arrow(path, x, y):
    for (x0, y0), (x1, y1) in zip(path, path[1:]):
        dx, dy = x1 - x0, y1 - y0
        n = max(abs(dx), abs(dy), 1)
        for t in range(n + 1):
            px, py = x0 + dx * t / n, y0 + dy * t / n
            if abs(px - x) < 1.2 and abs(py - y) < 1.2:
                return ARROW
    return None


def head(tx, ty, x, y):
    # a head pointing down at (tx, ty)
    return ARROW if 0 <= ty - y <= 6 and abs(x - tx) <= (ty - y) else None


def jump_icon(x, y):
    return box(3, 2, 28, 29, PAGE, x, y) if not (arrow([(15, 6), (15, 22)], x, y) or head(15, 26, x, y)) else ARROW


def animate_icon(x, y):
    dots = [(9, 6), (12, 11), (14, 16), (15, 21)]
    if any((x - a) ** 2 + (y - b) ** 2 <= 2.3 for a, b in dots) or head(15, 27, x, y):
        return ARROW
    return box(3, 2, 28, 29, PAGE, x, y)


if __name__ == "__main__":
    write_bmp("src/res/flag_french578.bmp", W, H, vertical(BLUE, WHITE, RED))
    write_bmp("src/res/flag_german579.bmp", W, H, horizontal((1, BLACK), (1, RED), (1, GOLD)))
    write_bmp("src/res/flag_italian580.bmp", W, H, vertical(GREEN, WHITE, RED))
    write_bmp("src/res/flag_japanese581.bmp", W, H, framed(japanese))
    write_bmp("src/res/flag_spanish582.bmp", W, H, horizontal((1, RED), (2, YELLOW), (1, RED)))
    write_bmp("src/res/flag_english583.bmp", W, H, framed(english))
    write_bmp("src/res/flag_english_us584.bmp", W, H, framed(english_us))
    write_bmp("src/res/flag_chinese878.bmp", W, H, framed(chinese))
    write_bmp("src/res/flag_polish20446.bmp", W, H, horizontal((1, WHITE), (1, RED)))
    write_ico("src/res/autoplace_stack413.ico", stacked_icon, 32)
    write_ico("src/res/autoplace_next_slot441.ico", slots_icon, 32)
    write_ico("src/res/scroll_jump442.ico", jump_icon, 32)
    write_ico("src/res/scroll_animate443.ico", animate_icon, 32)
