#!/usr/bin/env python3
"""Draws the icons of the surface view's menus and the two arrow bitmaps of the series view's buttons
(src/res/). Run from the repository's root (python3 tools/make_view_icons.py) after changing a picture; the files are kept in the tree.
"""
import math
import struct

from make_bitmaps import write_bmp

S = 16


def write_ico(path, pixel):
    """A 16 x 16 icon, 32 bits with alpha; pixel(x, y) -> (r, g, b) or None (transparent)."""
    xor = bytearray()
    for y in range(S - 1, -1, -1):
        for x in range(S):
            c = pixel(x, y)
            xor += bytes((c[2], c[1], c[0], 255)) if c else b"\0\0\0\0"
    mask = bytearray()
    for y in range(S - 1, -1, -1):
        bits = 0
        for x in range(S):
            if not pixel(x, y):
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, S, 2 * S, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", S, S, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as f:
        f.write(head + image)


BLACK = (0, 0, 0)


def framed(inner):
    def f(x, y):
        if x in (1, 14) and 1 <= y <= 14 or y in (1, 14) and 1 <= x <= 14:
            return BLACK
        if 2 <= x <= 13 and 2 <= y <= 13:
            return inner(x, y)
        return None
    return f


def rainbow(t):
    stops = [(0, 0, 160), (0, 130, 255), (0, 200, 80), (255, 230, 0), (255, 120, 0), (200, 0, 0)]
    t = max(0.0, min(1.0, t)) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    a, b = stops[i], stops[i + 1]
    u = t - i
    return tuple(int(a[k] + (b[k] - a[k]) * u) for k in range(3))


def pseudo(x, y):
    return rainbow((13 - y) / 11)


def photo(x, y):
    g = int(40 + 200 * (13 - y) / 11)
    return (g, g, g)


def realistic(x, y):
    dx, dy = x - 7.5, y - 7.5
    r2 = dx * dx + dy * dy
    if r2 > 30:
        return (90, 90, 90)
    nz = math.sqrt(max(0.0, 30 - r2))
    lum = max(0.0, (-dx - dy + nz) / (math.sqrt(3) * math.sqrt(30)))
    g = int(60 + 195 * lum)
    return (g, g, g)


def palette(x, y):
    cols = [(0, 0, 160), (0, 200, 80), (255, 230, 0), (200, 0, 0)]
    return cols[min((x - 2) // 3, 3)]


def secondary(x, y):
    if x < 8:
        return rainbow((13 - y) / 11)
    g = int(40 + 200 * (13 - y) / 11)
    return (g, g, g)


def sun(x, y):
    dx, dy = x - 7.5, y - 7.5
    r = math.hypot(dx, dy)
    if r <= 3.2:
        return (255, 200, 0)
    if r <= 6.5 and (abs(dx) < 0.6 or abs(dy) < 0.6 or abs(abs(dx) - abs(dy)) < 0.6):
        return (230, 140, 0)
    return None


def angle(horizontal):
    def f(x, y):
        # a quarter arc with a ray: the light's azimuth (horizontal) or elevation
        dx, dy = x - 3, 12 - y
        r = math.hypot(dx, dy)
        if y == 12 and 2 <= x <= 14 or x == 3 and 2 <= y <= 12:
            return BLACK
        ang = math.atan2(dy, dx)
        if 7.5 <= r <= 8.5 and 0 <= ang <= math.pi / 2:
            return (0, 130, 255)
        target = math.radians(40 if horizontal else 25)
        if r <= 11 and abs(ang - target) < 0.09:
            return (230, 140, 0)
        return None
    return f


def contrast(x, y):
    dx, dy = x - 7.5, y - 7.5
    if dx * dx + dy * dy > 42:
        return None
    if dx * dx + dy * dy > 30:
        return BLACK
    return BLACK if dx < 0 else (255, 255, 255)


def grains(background, grain, selected):
    blobs = [(5, 5, 2.6), (10, 6, 2.2), (6, 11, 2.2), (11, 11, 2.6)]

    def f(x, y):
        for i, (cx, cy, r) in enumerate(blobs):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                return selected if (selected and i == 3) else grain
        return background
    return framed(f)


def normalise(x, y):
    if 3 <= x <= 12 and y in (3, 12) or 3 <= y <= 12 and x in (3, 12):
        return BLACK
    if y == 7 and 5 <= x <= 10 or (x == 6 and y in (6, 8)) or (x == 9 and y in (6, 8)):
        return (0, 130, 255)
    return None


def arrow(right, colour, background=None):
    def f(x, y):
        dy = abs(y - 7.5)
        tip = x - 3 if right else 12 - x
        if 0 <= tip <= 9 and dy <= (9 - tip) * 0.55 and tip >= 3:
            return colour
        if 0 <= tip < 3 and dy <= 1.5:
            return colour
        return background
    return f


ICONS = {
    459: ("pseudo_color459.ico", framed(pseudo)),
    911: ("photo911.ico", framed(photo)),
    912: ("photo_realistic912.ico", framed(realistic)),
    749: ("palette749.ico", framed(palette)),
    890: ("secondary_palette890.ico", framed(secondary)),
    913: ("light_alpha913.ico", angle(True)),
    914: ("light_beta914.ico", angle(False)),
    915: ("contrast915.ico", contrast),
    916: ("intensity916.ico", sun),
    887: ("grain_background887.ico", grains((200, 200, 200), (255, 255, 255), None)),
    888: ("grain_colour888.ico", grains((255, 255, 255), (0, 130, 255), None)),
    889: ("selected_grain889.ico", grains((255, 255, 255), (0, 130, 255), (255, 200, 0))),
    776: ("normalize776.ico", normalise),
    891: ("previous_surface891.ico", arrow(False, (0, 100, 200))),
    892: ("next_surface892.ico", arrow(True, (0, 100, 200))),
}

if __name__ == "__main__":
    for name, pixel in ICONS.values():
        write_ico("src/res/" + name, pixel)
    grey = (192, 192, 192)
    write_bmp("src/res/next_surface439.bmp", S, S, arrow(True, BLACK, grey))
    write_bmp("src/res/previous_surface440.bmp", S, S, arrow(False, BLACK, grey))
