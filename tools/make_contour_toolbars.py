#!/usr/bin/env python3
"""Draws the toolbars of the contour analysis study: its own toolbar (src/res/toolbar470.bmp, 21 x 21
buttons) and the drawing tools the contour frames share (src/res/toolbar508.bmp, 24 x 22 buttons);
24-bit, light grey transparent. Run from the repository's root after changing one."""
import math
import struct

GREY = (192, 192, 192)
INK, DARK, WHITE = (0, 0, 0), (128, 128, 128), (255, 255, 255)
BLUE, RED, GREEN, ORANGE = (0, 0, 200), (200, 0, 0), (0, 140, 0), (230, 140, 0)


class Button:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[GREY] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, dashed=False):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err, k = dx + dy, 0
        while True:
            if not dashed or k % 3 != 2:
                self.dot(x0, y0, c)
            k += 1
            if (x0, y0) == (x1, y1):
                return self
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, x0, y0, x1, y1, c, fill=None):
        if fill:
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    self.dot(x, y, fill)
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)
        return self

    def arc(self, cx, cy, r, a0, a1, c):
        steps = max(8, int(abs(a1 - a0) * r))
        for k in range(steps + 1):
            t = math.radians(a0 + (a1 - a0) * k / steps)
            self.dot(round(cx + r * math.cos(t)), round(cy - r * math.sin(t)), c)
        return self

    def plus(self, x, y, c, arm=2):
        self.line(x - arm, y, x + arm, y, c)
        return self.line(x, y - arm, x, y + arm, c)

    def arrow(self, x, y, direction, c, size=3):
        """A filled head whose tip is (x, y), pointing 'l', 'r', 'u' or 'd'."""
        for k in range(size + 1):
            for j in range(-k, k + 1):
                if direction == "l":
                    self.dot(x + k, y + j, c)
                elif direction == "r":
                    self.dot(x - k, y + j, c)
                elif direction == "u":
                    self.dot(x + j, y + k, c)
                else:
                    self.dot(x + j, y - k, c)
        return self


def write(path, buttons):
    w, h = buttons[0].w * len(buttons), buttons[0].h
    stride = (w * 3 + 3) & ~3
    rows = b"".join(
        bytes(v for b in buttons for (r, g, bl) in b.px[y] for v in (bl, g, r)) + b"\0" * (stride - w * 3)
        for y in range(h - 1, -1, -1))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + rows)


def study_toolbar():
    def b():
        return Button(21, 21)

    profile = [(2, 14), (5, 9), (8, 12), (11, 6), (14, 10), (18, 7)]

    def wave(btn, c):
        for p, q in zip(profile, profile[1:]):
            btn.line(*p, *q, c)
        return btn

    background = b().rect(3, 3, 17, 17, INK, fill=(250, 220, 120))
    curve = wave(b(), RED)
    curve.rect(3, 16, 17, 18, INK, fill=RED)
    segments = b().line(2, 12, 9, 5, BLUE).arc(13, 11, 5, 0, 180, BLUE)
    segments.rect(3, 16, 17, 18, INK, fill=BLUE)
    axis = b().line(4, 2, 4, 17, INK).line(4, 17, 19, 17, INK)
    for k in range(7, 19, 4):
        axis.line(k, 16, k, 18, INK)
        axis.line(3, 19 - k, 5, 19 - k, INK)
    wave(axis, RED)

    def magnifier(sign):
        m = b().arc(8, 8, 5, 0, 360, INK).line(12, 12, 17, 17, INK).line(13, 12, 18, 17, INK)
        m.line(6, 8, 10, 8, INK)
        if sign == "+":
            m.line(8, 6, 8, 10, INK)
        return m

    def scroll(direction):
        s = b()
        if direction in "lr":
            s.line(4, 10, 16, 10, BLUE).line(4, 11, 16, 11, BLUE)
            s.arrow(2 if direction == "l" else 18, 10, direction, BLUE, 4)
        else:
            s.line(10, 4, 10, 16, BLUE).line(11, 4, 11, 16, BLUE)
            s.arrow(10, 2 if direction == "u" else 18, direction, BLUE, 4)
        return s

    show_segments = b().line(3, 15, 17, 5, BLUE)
    show_segments.rect(2, 14, 4, 16, INK).rect(16, 4, 18, 6, INK)
    show_arcs = b().arc(10, 14, 7, 0, 180, BLUE).rect(2, 13, 4, 15, INK).rect(16, 13, 18, 15, INK)
    show_points = b().plus(5, 6, GREEN).plus(14, 9, GREEN).plus(8, 15, GREEN)
    quote_setup = b().line(3, 4, 3, 16, INK).line(17, 4, 17, 16, INK).line(4, 10, 16, 10, INK)
    quote_setup.arrow(4, 10, "l", INK, 2).arrow(16, 10, "r", INK, 2)
    quote_setup.rect(7, 13, 13, 18, INK, fill=WHITE)
    normalize = b().rect(4, 4, 16, 16, INK).line(4, 16, 16, 4, RED)
    normalize.arrow(16, 4, "r", RED, 2)
    return [background, curve, segments, axis, magnifier("+"), magnifier("-"), scroll("l"), scroll("r"),
            scroll("u"), scroll("d"), show_segments, show_arcs, show_points, quote_setup, normalize]


def drawing_toolbar():
    def b():
        return Button(24, 22)

    pointer = b()
    for k in range(12):
        pointer.line(6, 3 + k, 6 + k * 2 // 3, 3 + k, INK if k in (0, 11) else WHITE)
        pointer.dot(6, 3 + k, INK)
        pointer.dot(6 + k * 2 // 3, 3 + k, INK)
    pointer.line(9, 14, 12, 19, INK).line(10, 14, 13, 19, INK)

    def pencil(btn):
        btn.line(14, 12, 20, 6, ORANGE).line(15, 13, 21, 7, ORANGE).line(13, 13, 14, 14, INK)
        return btn

    segment_tool = pencil(b().line(3, 18, 16, 5, BLUE))
    arc_tool = pencil(b().arc(11, 16, 8, 10, 170, BLUE))
    intersection = b().line(2, 18, 21, 4, BLUE).line(2, 5, 21, 18, BLUE).plus(11, 11, RED, 3)
    extend = b().line(2, 18, 8, 13, BLUE).line(9, 12, 11, 10, BLUE, dashed=True)
    extend.line(21, 18, 15, 13, BLUE).line(14, 12, 12, 10, BLUE, dashed=True).plus(11, 9, RED, 2)
    merge = b().line(2, 8, 9, 8, BLUE).line(14, 8, 21, 8, BLUE).line(2, 16, 21, 16, BLUE)
    merge.arrow(11, 13, "d", INK, 2)
    reference = b().line(2, 16, 21, 6, DARK).line(2, 17, 21, 17, BLUE).line(2, 18, 21, 18, BLUE)
    reference.arrow(20, 12, "d", RED, 3)
    delete = b().line(5, 4, 18, 17, RED).line(6, 4, 19, 17, RED).line(18, 4, 5, 17, RED).line(19, 4, 6, 17, RED)

    def vertical():
        v = b().line(4, 4, 13, 4, DARK).line(4, 18, 13, 18, DARK).line(10, 5, 10, 17, INK)
        return v.arrow(10, 5, "u", INK, 2).arrow(10, 17, "d", INK, 2).line(16, 8, 16, 14, BLUE)

    def horizontal():
        h = b().line(3, 4, 3, 14, DARK).line(20, 4, 20, 14, DARK).line(4, 10, 19, 10, INK)
        return h.arrow(4, 10, "l", INK, 2).arrow(19, 10, "r", INK, 2).line(6, 17, 17, 17, BLUE)

    def oblique():
        o = b().line(4, 17, 19, 4, INK).arrow(5, 16, "d", INK, 1).arrow(18, 5, "u", INK, 1)
        return o.line(7, 19, 21, 8, BLUE)

    radius = b().arc(8, 15, 11, 0, 90, BLUE).line(8, 15, 16, 7, INK).arrow(16, 7, "r", INK, 2).plus(8, 15, RED, 1)
    angle = b().line(3, 18, 21, 18, BLUE).line(3, 18, 17, 4, BLUE).arc(3, 18, 10, 0, 45, INK)
    straightness = b().rect(2, 6, 21, 16, INK, fill=WHITE).line(5, 11, 18, 11, INK).line(11, 7, 11, 15, DARK)
    form = b().rect(2, 6, 21, 16, INK, fill=WHITE).arc(11, 14, 6, 0, 180, INK)
    return [pointer, segment_tool, arc_tool, intersection, extend, merge, reference, delete, vertical(),
            horizontal(), oblique(), radius, angle, straightness, form]


write("src/res/toolbar470.bmp", study_toolbar())
write("src/res/toolbar508.bmp", drawing_toolbar())
