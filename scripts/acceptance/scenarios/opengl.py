"""The 3-D view: the axonometric frames of a surface on the page and their live OpenGL window."""

import math
import os
import time

from harness import StepFailed, find
from .steps import *  # noqa: F401,F403


def scene_box_in(s, area):
    """The box (x0, y0, x1, y1) on the screen of the scene's background colour (standard colour 27) in
    the area, or None while it is not there."""
    w, px = page_pixels(s, area)
    xs, ys = [], []
    for i in range(0, len(px), 3):
        if abs(px[i] - 255) <= 3 and abs(px[i + 1] - 232) <= 3 and abs(px[i + 2] - 200) <= 3:
            xs.append((i // 3) % w)
            ys.append((i // 3) // w)
    if len(xs) < 1000:
        return None
    return area[0] + min(xs), area[1] + min(ys), area[0] + max(xs), area[1] + max(ys)


def opengl_frame(s):
    """A surface opened, then Studies > Continuous Axonometric: the frame shows the scene; a double click
    puts the live "openGl window" over it, which takes a drag and the wheel; a click outside puts the
    bitmap back; saved, closed and opened again, the frame is back."""
    def bumps(i, j):
        return 0.4 * ((i - 20) ** 2 + (j - 15) ** 2) ** 0.5 + (3.0 if (i // 6 + j // 6) % 2 else 0.0)

    open_surface(s, "bumps", nx=40, ny=30, height=bumps)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    area = page_view_rect(s)

    def gl_window(l):
        main = l.window(regex=MAIN)
        found = find(main, text="openGl window") if main else []
        return next((w for w in found if w.get("visible", True)), None)

    def scene_pixels():
        """Pixels of the page view that are neither paper, grey nor black and white: the scene's colours."""
        w, px = page_pixels(s, area)
        n = 0
        for i in range(0, len(px), 3):
            r, g, b = px[i], px[i + 1], px[i + 2]
            if not (r == g == b):
                n += 1
        return n

    with step(s, "the frame shows the scene as a picture on the page"):
        s.wait("coloured scene pixels in the page view", lambda l: scene_pixels() > 2000, timeout=20)
        s.check(gl_window(s.listing()) is None, "the live window shows before the frame is activated")
        s.shot("opengl-frame-page")
        first_picture = page_pixels(s, area)
    def scene_box():
        box = scene_box_in(s, area)
        if not box:
            raise StepFailed("the scene's background is not on the page")
        return box

    with step(s, "a double click on the frame puts the live OpenGL window over it"):
        x0, y0, x1, y1 = scene_box()
        # near a corner of the scene, on its background
        frame_x, frame_y = x0 + 20, y0 + 20
        s.xdo("mousemove", str(frame_x), str(frame_y))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        win = s.wait("the openGl window in the window listing", gl_window, timeout=15)
        time.sleep(0.5)
        s.shot("opengl-frame-active")
    r = win["rect"]
    live = (r["x"], r["y"], r["w"], r["h"])
    with step(s, "a drag on the live window turns the scene it shows while the button is down"):
        gx, gy = r["x"] + r["w"] // 2, r["y"] + r["h"] // 2
        s.xdo("mousemove", str(gx), str(gy))
        still = page_pixels(s, live)
        s.xdo("mousedown", "1")
        for k in range(1, 8):
            s.xdo("mousemove", str(gx + 8 * k), str(gy + 2 * k))
            time.sleep(0.08)
        time.sleep(0.5)
        turning = page_pixels(s, live)
        s.shot("opengl-frame-dragging")
        s.xdo("mouseup", "1")
        s.check(changed_frame_pixels(still, turning, everywhere=True) > 500,
                "the live window's pixels did not change during the drag")
        s.check(s.alive(), "the program ended after the drag")
        s.check(gl_window(s.listing()) is not None, "the live window went away during the drag")
    with step(s, "the wheel on the live window zooms the scene it shows"):
        time.sleep(0.5)
        turned = page_pixels(s, live)
        for _ in range(3):
            s.xdo("click", "4")
            time.sleep(0.15)
        time.sleep(0.5)
        s.shot("opengl-frame-turned")
        s.check(changed_frame_pixels(turned, page_pixels(s, live), everywhere=True) > 500,
                "the live window's pixels did not change with the wheel")
        s.check(s.alive(), "the program ended after the wheel")
    with step(s, "a click outside the frame puts the picture back, turned and zoomed as the drag and wheel left it"):
        x, y, w, h = area
        s.xdo("mousemove", str(x + w - 20), str(y + h - 20))
        s.xdo("click", "1")
        s.wait("the openGl window gone", lambda l: gl_window(l) is None, timeout=15)
        s.wait("the scene's picture on the page", lambda l: scene_pixels() > 2000, timeout=15)
        s.shot("opengl-frame-back")
        s.check(changed_frame_pixels(first_picture, page_pixels(s, area), everywhere=True) > 2000,
                "the page's picture of the scene is the one before the drag")
    with step(s, "File > Save As, closed and opened again: the frame is back"):
        doc = os.path.join(s.folders["docs"], "axonometric.qrl")
        type_file_name(s, doc, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {doc}", lambda l: os.path.exists(doc))
        close_document(s)
        s.wait("the page without the scene", lambda l: scene_pixels() < 500, timeout=15)
        type_file_name(s, doc, "File", "ID_FILE_OPEN")
        title_is(s, r"^axonometric(\.qrl)?" + MAIN, "the reopened document's title")
        s.wait("the scene again", lambda l: scene_pixels() > 2000, timeout=20)
        s.shot("opengl-frame-reopened")
        s.check(s.alive(), "the program ended after reopening")


def opengl_frame_commands(s):
    """On a continuous 3-D frame: the context menu's "Photo" and a background colour from the flyout of
    the study toolbar's "Background colour" button change the picture on the page."""
    def bumps(i, j):
        return 0.4 * ((i - 20) ** 2 + (j - 15) ** 2) ** 0.5 + (3.0 if (i // 6 + j // 6) % 2 else 0.0)

    open_surface(s, "bumps", nx=40, ny=30, height=bumps)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    area = page_view_rect(s)

    def scene_box():
        return scene_box_in(s, area)

    def gl_window(l):
        main = l.window(regex=MAIN)
        found = find(main, text="openGl window") if main else []
        return next((w for w in found if w.get("visible", True)), None)

    box = s.wait("the scene on the page", lambda l: scene_box(), timeout=20)
    with step(s, "a double click makes the frame live; the context menu's Photo lights the continuous surface"):
        s.xdo("mousemove", str(box[0] + 20), str(box[1] + 20))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        win = s.wait("the openGl window in the window listing", gl_window, timeout=15)["rect"]
        time.sleep(0.5)
        before = page_pixels(s, area)
        s.xdo("mousemove", str(win["x"] + win["w"] // 2), str(win["y"] + win["h"] // 2))
        s.xdo("click", "3")
        item = s.wait("the context menu's Photo item", lambda l: l.item(id=IDS["ID_GL_PHOTO"]))
        s.shot("opengl-commands-context-menu")
        s.click(item)
        s.wait_gone("the context menu", lambda l: l.popups(), timeout=5)
        s.wait("the page's picture lit", lambda l: changed_frame_pixels(before, page_pixels(s, area),
                                                                         everywhere=True) > 1000, timeout=20)
        s.shot("opengl-commands-photo")
        s.check(s.alive(), "the program ended after Photo")
    with step(s, "the study toolbar's Background colour drops its colours; a pick repaints the scene's background"):
        rect = s.wait("the study toolbar", study_bar)[0]["rect"]
        # the bar's layout: a 6-pixel border and the 7-pixel gripper, 23-pixel buttons, 8-pixel separators;
        # the background colour is the button after the palette and a separator
        x, y = rect["x"] + 6 + 7 + 23 + 8 + 11, rect["y"] + rect["h"] // 2
        before = page_pixels(s, area)
        s.activate(s.listing().window(regex=MAIN))
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        swatch = s.wait("the colours under the button", lambda l: l.item(id=54012), timeout=10)
        s.shot("opengl-commands-background-flyout")
        s.click(swatch)
        s.wait_gone("the colours", lambda l: l.popups(), timeout=5)
        s.wait("the page's picture on its new background",
               lambda l: changed_frame_pixels(before, page_pixels(s, area), everywhere=True) > 2000, timeout=20)
        s.shot("opengl-commands-background")
        s.check(s.alive(), "the program ended after the background colour")
    with step(s, "the context menu's Continuous colours the surface by height: many shades, not one"):
        before = page_pixels(s, area)
        s.xdo("mousemove", str(win["x"] + win["w"] // 2), str(win["y"] + win["h"] // 2))
        s.xdo("click", "3")
        item = s.wait("the context menu's Continuous item", lambda l: l.item(id=IDS["ID_GL_CONTINUOUS"]))
        s.click(item)
        s.wait_gone("the context menu", lambda l: l.popups(), timeout=5)
        s.wait("the page's picture redrawn", lambda l: changed_frame_pixels(before, page_pixels(s, area),
                                                                           everywhere=True) > 1000, timeout=20)
        time.sleep(0.5)
        s.shot("opengl-commands-continuous")
        w, px = page_pixels(s, (win["x"], win["y"], win["w"], win["h"]))
        shades = {px[i:i + 3] for i in range(0, len(px), 3)}
        s.check(len(shades) > 40, f"the continuous surface shows {len(shades)} colours: one flat sheet")



def opengl_frame_on_disc(s):
    """A continuous 3-D frame on a surface converted from a disc: the page paints its first picture while
    the frame's progress runs, and the program says nothing of a window painted from inside its own paint."""
    open_surface(s, "waves", nx=60, ny=60, height=lambda i, j: math.sin(0.3 * i) * math.cos(0.25 * j) + 0.02 * i)
    to_disc(s)
    operator_dialog_command(s, "ID_OP_DISC_TO_SURFACE", "Conversion of a disc",
                            "Meridians of Disc converted to a Surface")
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0,
                shot="opengl-disc-frame")
    with step(s, "the frame's first picture is painted without a recursive repaint or a failed painter"):
        area = page_view_rect(s)

        def background(l):
            w, px = page_pixels(s, area)
            return sum(1 for i in range(0, len(px), 3)
                       if abs(px[i] - 255) <= 3 and abs(px[i + 1] - 232) <= 3 and abs(px[i + 2] - 200) <= 3) > 1000

        s.wait("the scene on the page", background, timeout=20)
        s.out.flush()
        with open(s.out.name) as f:
            said = [line for line in f if "Recursive repaint" in line or line.startswith("QPainter::")]
        s.check(not said, f"the program said: {said[:3]}")

def opengl_frame_print(s):
    """Two surfaces in the bank and a Continuous Axonometric frame of the second: with "High resolution"
    printing, File > Print to a PDF file gives a page whose frame area is not blank at 600 dpi; "Custom texture" in the frame's context
    menu opens "Selection of a texture", the other surface of the bank is picked and OK changes the
    frame's pixels."""
    import subprocess

    from .files import print_to_pdf

    def stripes(i, j):
        return 4.0 if (i // 4) % 2 else 0.0

    def bumps(i, j):
        return 0.4 * ((i - 20) ** 2 + (j - 15) ** 2) ** 0.5

    open_surface(s, "stripes", nx=40, ny=30, height=stripes)
    open_surface_file(s, "bumps", nx=40, ny=30, height=bumps)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    area = page_view_rect(s)

    def scene_pixels():
        w, px = page_pixels(s, area)
        return sum(1 for i in range(0, len(px), 3) if not (px[i] == px[i + 1] == px[i + 2]))

    with step(s, "the frame shows the scene on the page"):
        s.wait("coloured scene pixels in the page view", lambda l: scene_pixels() > 2000, timeout=20)
        s.shot("opengl-print-page")
    with step(s, 'Options > "Metrological Preferences...": "High resolution" printing on "3D Preferences"'):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Options", "ID_METROLOGICAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)

        sheet_tab(s, d, "3D Preferences")
        s.click(dialog_control(s, d, "IDC_PRT_HIGH"), at_text=True)
        s.wait("High resolution checked", lambda l: dialog_control(s, d, "IDC_PRT_HIGH").get("checked"))
        s.shot("opengl-print-preferences")
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.activate(s.wait_window(regex=MAIN))
        time.sleep(0.5)
    with step(s, "File > Print to a PDF file: the frame area of the page is not blank at 600 dpi"):
        pdf = os.path.join(s.folders["docs"], "axonometric.pdf")
        print_to_pdf(s, pdf)
        base = os.path.join(s.dir, "axonometric-600")
        done = subprocess.run(["pdftoppm", "-r", "600", "-png", "-f", "1", "-l", "1", pdf, base],
                              timeout=120, capture_output=True, text=True)
        if done.returncode != 0:
            raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
        page = next(os.path.join(s.dir, f) for f in sorted(os.listdir(s.dir)) if f.startswith("axonometric-600"))
        # a tenth of the page, enough to tell a drawn scene from white paper
        raw = subprocess.run(["convert", page, "-scale", "10%", "-depth", "8", "rgb:-"], capture_output=True,
                             timeout=120).stdout
        width = int(subprocess.run(["identify", "-format", "%w", "-"], input=subprocess.run(
            ["convert", page, "-scale", "10%", "png:-"], capture_output=True, timeout=120).stdout,
            capture_output=True, timeout=60).stdout)
        # the frame's area: the box of the scene's background colour (standard colour 27)
        xs, ys = [], []
        for i in range(0, len(raw) - 2, 3):
            if abs(raw[i] - 255) <= 4 and abs(raw[i + 1] - 232) <= 4 and abs(raw[i + 2] - 200) <= 4:
                xs.append((i // 3) % width)
                ys.append((i // 3) // width)
        s.check(len(xs) > 2000, "the printed page does not show the 3-D frame's background")
        scene = 0
        for y in range(min(ys), max(ys) + 1):
            for x in range(min(xs), max(xs) + 1):
                i = 3 * (y * width + x)
                r, g, b = raw[i], raw[i + 1], raw[i + 2]
                if not (abs(r - 255) <= 4 and abs(g - 232) <= 4 and abs(b - 200) <= 4) and (r, g, b) != (255, 255, 255):
                    scene += 1
        s.check(scene > 2000, f"the printed frame holds {scene} pixels of the scene: it is blank")
        log = os.path.join(s.folders["tmp"], "QuorlandsSpy4.txt")
        text = open(log, "rb").read() if os.path.exists(log) else b""
        s.check(b"unable to print in high-res mode" not in text, "the frame was printed from its low-resolution bitmap")
    with step(s, '"Custom texture" drapes the other surface of the bank over the frame'):
        before_pixels = page_pixels(s, area)
        # on the 3-D frame: the box of its background colour (standard colour 27)
        w, px = page_pixels(s, area)
        xs, ys = [], []
        for i in range(0, len(px), 3):
            if abs(px[i] - 255) <= 3 and abs(px[i + 1] - 232) <= 3 and abs(px[i + 2] - 200) <= 3:
                xs.append((i // 3) % w)
                ys.append((i // 3) // w)
        if len(xs) < 1000:
            raise StepFailed("the 3-D frame's background is not on the page")
        s.xdo("mousemove", str(area[0] + min(xs) + 20), str(area[1] + min(ys) + 20))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        item = s.wait("menu item 41263", lambda l: l.item(id=41263))
        s.shot("opengl-print-context-menu")
        before = {win["xid"] for win in s.listing().windows()}
        s.click(item)
        d = dialog_titled(s, before, "Selection of a texture")
        s.shot("opengl-print-texture-source")
        s.click(dialog_control(s, d, "IDC_TXS_BANK"))
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the texture dialog", lambda l: any(win["xid"] == d["xid"] for win in l.windows()))
        s.wait("the frame's pixels changed", lambda l: changed_frame_pixels(before_pixels, page_pixels(s, area),
                                                                            everywhere=True) > 2000, timeout=20)
        s.shot("opengl-print-textured")
        s.check(s.alive(), "the program ended after the texture was chosen")
