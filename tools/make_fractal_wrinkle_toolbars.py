#!/usr/bin/env python3
"""Draws the study toolbars of the fractal analysis (src/res/toolbar422.bmp), the visual impact of
microrelief (src/res/toolbar421.bmp) and the wrinkle measurement (src/res/toolbar414.bmp): 16 x 15
buttons, 24-bit, light grey transparent. Buttons of commands that other study toolbars already show
are taken from those (found through the resource script); the method and resolution buttons are
drawn here. Run from the repository's root."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write  # noqa: E402

BLUE, RED = (40, 80, 220), (200, 0, 0)
SCRIPT = "src/wendrel.rc"


def existing_buttons():
    """Command name -> first button image showing it in a toolbar of the script."""
    text = open(SCRIPT, encoding="utf-8", errors="replace").read()
    bitmaps = dict(re.findall(r'^(IDR_\w+) BITMAP "([^"]+)"', text, re.M))
    found = {}
    for name, body in re.findall(r"^(IDR_\w+) TOOLBAR 16, 15\s*BEGIN(.*?)^END", text, re.M | re.S):
        if name not in bitmaps or not os.path.exists("src/" + bitmaps[name]):
            continue
        commands = re.findall(r"BUTTON\s+(\w+)", body)
        try:
            images = read_buttons("src/" + bitmaps[name])
        except Exception:  # noqa: BLE001
            continue
        for k, c in enumerate(commands):
            if k < len(images) and c not in found:
                found[c] = images[k]
    return found


def boxes():  # a rough line covered by squares
    px = blank()
    for x0, y0 in [(1, 7), (5, 4), (9, 6)]:
        dots(px, span(x0, y0, x0 + 4, y0) + span(x0, y0 + 4, x0 + 4, y0 + 4) + span(x0, y0, x0, y0 + 4)
             + span(x0 + 4, y0, x0 + 4, y0 + 4), DARK)
    return dots(px, [(1, 9), (3, 8), (5, 6), (7, 6), (9, 8), (11, 9), (13, 8)], BLUE)


def envelopes():  # a line between its upper and lower envelopes
    px = blank()
    line = [9, 8, 7, 6, 6, 7, 8, 9, 9, 8, 7, 7, 8, 9]
    for x, y in enumerate(line, start=1):
        dots(px, [(x, y - 3)], RED)
        dots(px, [(x, y + 3)], RED)
        dots(px, [(x, y)], BLUE)
    return px


def resolution():  # points on a log-log line, closer and closer
    px = blank()
    dots(px, span(1, 1, 1, 13) + span(1, 13, 14, 13), INK)
    for x in (3, 7, 10, 12, 13):
        y = 12 - (x * 10) // 14
        dots(px, span(x, y, x + 1, y + 1), BLUE)
    return px


def compose(commands, found, drawn):
    out = []
    for c in commands:
        if c in drawn:
            out.append(drawn[c]())
        elif c in found:
            out.append(found[c])
        else:
            raise SystemExit("no button for " + c)
    return out


if __name__ == "__main__":
    found = existing_buttons()
    drawn = {"ID_FRACTAL_BOXES": boxes, "ID_FRACTAL_ENVELOPES": envelopes, "ID_FRACTAL_RESOLUTION": resolution}
    write("src/res/toolbar422.bmp", compose(
        ["ID_STUDY_BACKGROUND_COLOR", "ID_STUDY_GRAPH_BK_COLOR", "ID_STUDY_AXES_COLOR", "ID_STUDY_CURVE_COLOR",
         "ID_STUDY_TEXT_COLOR", "ID_STUDY_LINES", "ID_FRACTAL_BOXES", "ID_FRACTAL_ENVELOPES",
         "ID_FRACTAL_RESOLUTION", "ID_STUDY_PARAMETER_LIST"], found, drawn))
    contour_bar = ["ID_STUDY_PALETTE", "ID_STUDY_BACKGROUND_COLOR", "ID_STUDY_NM_COLOR", "ID_STUDY_COLOR_SCALE",
                   "ID_HOLE_COPY_CONTOUR", "ID_HOLE_PASTE_CONTOUR", "ID_STUDY_SCALE_HEIGHTS",
                   "ID_STUDY_SCALE_DEPTHS", "ID_STUDY_SCALE_CENTERED", "ID_STUDY_FIXED_SCALE", "ID_STUDY_NORMALIZE",
                   "ID_STUDY_PARAMETER_LIST"]
    write("src/res/toolbar421.bmp", compose(contour_bar, found, drawn))
    write("src/res/toolbar414.bmp", compose(contour_bar, found, drawn))
