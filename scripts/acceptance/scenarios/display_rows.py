"""What the studies and dialogs show: the Studies menu of a surface, the 3-D frame's colours, the
metrological preferences' tabs, the step-height and wrinkle frames, the two isotropy readings."""

import math
import os
import re
import subprocess
import time

from harness import IDS, StepFailed, find, plain
from .opengl import scene_box_in
from .steps import *  # noqa: F401,F403


def waves(i, j):
    return math.sin(0.3 * i) * math.cos(0.25 * j) + 0.02 * i


def chromatic_pixels(pixels):
    """How many pixels of a picture (width, RGB bytes) are plainly coloured: neither grey nor the 3-D
    scene's pale background."""
    _, px = pixels
    n = 0
    for i in range(0, len(px), 3):
        r, g, b = px[i], px[i + 1], px[i + 2]
        if max(r, g, b) - min(r, g, b) > 60 and not (r > 240 and g > 220 and b > 190):
            n += 1
    return n


def studies_menu_once(s):
    """A surface's Studies menu names each study once: the 3-D frames take the place of the bitmap
    axonometrics of the same texts."""
    open_surface(s, "waves", nx=40, ny=30, height=waves)
    with step(s, "the Studies popup lists \"Meshed Axonometric\" and \"Continuous Axonometric\" once each"):
        s.activate(s.listing().window(regex=MAIN))
        menu = s.open_menu("Studies")
        s.shot("studies-menu-surface")
        texts = [plain(e["text"]) for e in menu if not e.get("separator") and e["id"]]
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        twice = sorted({t for t in texts if texts.count(t) > 1})
        s.check(not twice, f"the Studies popup lists {twice} more than once")
        ids = {e["id"] for e in menu}
        s.check(IDS["ID_STUDIES_GL_MESHED"] in ids and IDS["ID_STUDIES_GL_CONTINUOUS"] in ids,
                "the 3-D frames are not in the Studies popup")


def opengl_continuous_colours(s):
    """A continuous 3-D frame starts in pseudo-photo on the grey photo palette; "Continuous" from the live
    window's context menu colours the surface by height, on the page too once the frame is left."""
    open_surface(s, "waves", nx=60, ny=45, height=waves)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    area = page_view_rect(s)
    box = s.wait("the scene on the page", lambda l: scene_box_in(s, area), timeout=20)

    def gl_window(l):
        main = l.window(regex=MAIN)
        found = find(main, text="openGl window") if main else []
        return next((w for w in found if w.get("visible", True)), None)

    with step(s, "right-click > Continuous on the live window: the surface shows the palette's colours"):
        s.xdo("mousemove", str(box[0] + 20), str(box[1] + 20))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        win = s.wait("the openGl window in the window listing", gl_window, timeout=15)["rect"]
        time.sleep(0.5)
        live = (win["x"], win["y"], win["w"], win["h"])
        s.xdo("mousemove", str(win["x"] + win["w"] // 2), str(win["y"] + win["h"] // 2))
        s.xdo("click", "3")
        item = s.wait("the context menu's Continuous item", lambda l: l.item(id=IDS["ID_GL_CONTINUOUS"]))
        s.click(item)
        s.wait_gone("the context menu", lambda l: l.popups(), timeout=5)
        try:
            s.wait("coloured pixels in the live window", lambda l: chromatic_pixels(page_pixels(s, live)) > 2000,
                   timeout=15)
        except StepFailed:
            s.check(False, f"the continuous surface shows {chromatic_pixels(page_pixels(s, live))} coloured pixels")
        s.shot("opengl-continuous-live")
        s.xdo("mousemove", str(win["x"] + win["w"] // 2), str(win["y"] + win["h"] // 2))
        s.xdo("click", "3")
        item = s.wait("the context menu's Continuous item", lambda l: l.item(id=IDS["ID_GL_CONTINUOUS"]))
        s.check(item.get("checked"), "Continuous is not checked after it was chosen")
        s.key("Escape")
        s.wait_gone("the context menu", lambda l: l.popups(), timeout=5)
    with step(s, "a click outside the frame: the page's picture keeps the colours"):
        x, y, w, h = area
        s.xdo("mousemove", str(x + w - 20), str(y + h - 20))
        s.xdo("click", "1")
        s.wait("the openGl window gone", lambda l: gl_window(l) is None, timeout=15)
        frame = (box[0], box[1], box[2] - box[0], box[3] - box[1])
        try:
            s.wait("coloured pixels on the page", lambda l: chromatic_pixels(page_pixels(s, frame)) > 2000, timeout=15)
        except StepFailed:
            s.check(False, f"the frame's picture shows {chromatic_pixels(page_pixels(s, frame))} coloured pixels")
        s.shot("opengl-continuous-page")


def preferences_tabs(s):
    """Options > "Metrological Preferences...": every page's tab shows inside the sheet; a click on a tab
    turns to its page, Right to the next one, Ctrl+Tab and Ctrl+Page Down onwards, Ctrl+Shift+Tab back."""
    start_to_main(s)

    def bar(d):
        w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
        return next((e for e in (w or {}).get("inside", []) if "cells" in e and e.get("rows")), None)

    def selected(d):
        return (bar(d) or {}).get("selected")

    with step(s, "the sheet opens with all twelve tabs inside it, none clipped"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_METROLOGICAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        tabs = s.wait("the tabs of the sheet", lambda l: bar(d))
        s.shot("metrological-preferences-tabs")
        r, cells = tabs["rect"], tabs["cells"]
        s.check(len(cells) == 12, f"the sheet has {len(cells)} tabs")
        clipped = [name for name, c in zip(tabs["rows"], cells)
                   if c["x"] < r["x"] or c["x"] + c["w"] > r["x"] + r["w"] or c["w"] < 20]
        s.check(not clipped, f"the tabs {clipped} do not show whole")
    with step(s, "a click on \"Unit Output\", then Right, Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+Page Down"):
        names = tabs["rows"]
        c = cells[names.index("Unit Output")]
        s.xdo("mousemove", str(c["x"] + c["w"] // 2), str(c["y"] + c["h"] // 2))
        s.xdo("click", "1")
        unit = names.index("Unit Output")
        s.wait("the Unit Output page", lambda l: selected(d) == unit)
        dialog_control(s, d, "IDC_NUP_ENGLISH")
        s.shot("metrological-preferences-unit-output")
        for keys, want in (("Right", unit + 1), ("ctrl+Tab", unit + 2), ("ctrl+shift+Tab", unit + 1),
                           ("ctrl+Next", unit + 2), ("ctrl+Tab", unit + 3), ("ctrl+Tab", 0)):
            s.key(keys)
            try:
                s.wait(f"the page {names[want]!r} after {keys}", lambda l: selected(d) == want, timeout=5)
            except StepFailed:
                s.check(False, f"{keys} left the page {names[selected(d)]!r}, not {names[want]!r}")
        s.shot("metrological-preferences-keys")
        s.click(dialog_control(s, d, "IDCANCEL"))
        s.wait_gone("the preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
    for tabs, what in ((0, "at once"), (2, "after Tab twice into the page")):
        with step(s, f"Alt+P, G: General Preferences by keys; Escape {what} closes the sheet"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.key("alt+p")
            s.wait("the Options menu", lambda l: l.item(id=IDS["ID_GENERAL_PREFERENCES"]))
            s.key("g")
            d = new_top_level(s, before, "the General Preferences sheet")
            time.sleep(0.5)
            for _ in range(tabs):
                s.key("Tab")
            s.shot(f"general-preferences-by-keys-{tabs}")
            s.key("Escape")
            s.wait_gone("the General Preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
            s.check(s.alive(), "the program ended after Escape")


def image_box(before, after):
    """The box (x, y, w, h) in the area of the widest band of columns whose pixels changed to plain
    colours between two pictures of it: a new frame's surface image (a colour-scale strip is narrower)."""
    w, a = before
    _, b = after
    h = len(b) // (3 * w)
    counts = [0] * w
    rows = {}
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] == b[i:i + 3]:
            continue
        r, g, bb = b[i], b[i + 1], b[i + 2]
        if max(r, g, bb) - min(r, g, bb) > 60:
            x, y = (i // 3) % w, (i // 3) // w
            counts[x] += 1
            rows.setdefault(x, []).append(y)
    best, start = (0, 0), None
    for x in range(w + 1):
        on = x < w and counts[x] > 20
        if on and start is None:
            start = x
        elif not on and start is not None:
            best = max(best, (x - start, start))
            start = None
    width, x0 = best
    if width == 0:
        return None
    ys = sorted(y for x in range(x0, x0 + width) for y in rows.get(x, []))
    return x0, ys[0], width, ys[-1] - ys[0] + 1 if h else 0


def hint_pixels(before, after):
    """How many pixels changed to the greyed-text colour: the disabled button's caption and any hint."""
    _, a = before
    _, b = after
    grey = bytes((109, 109, 109))
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3] and b[i:i + 3] == grey)


def step_and_wrinkle_frames(s):
    """A square surface: the step-height and wrinkle frames draw it square, the step height in the
    colours of its scale; their greyed Compute and Measure buttons say what to do first; the page
    printed to PDF shows neither button."""
    from .files import print_to_pdf, rough_first_page
    open_surface(s, "square", nx=64, ny=64, height=lambda i, j: math.sin(0.2 * i) * math.cos(0.15 * j))
    area = page_view_rect(s)
    for command, what in (("ID_STUDIES_STEP_HEIGHT", "Step Height Measurement"),
                          ("ID_STUDIES_WRINKLE", "Measurement of a wrinkle")):
        before = page_pixels(s, area)
        study_frame(s, command, what, shot=f"frame-{command.lower()}")
        with step(s, f"{what}: the 64 x 64 surface shows square and coloured; the greyed button tells what to do"):
            after = page_pixels(s, area)
            box = image_box(before, after)
            if not box:
                s.check(False, f"{what} shows no coloured image")
                continue
            s.check(abs(box[2] / box[3] - 1) < 0.06, f"{what} draws the square surface {box[2]} x {box[3]} pixels")
            n = hint_pixels(before, after)
            s.check(n > 250, f"{what}: {n} pixels of greyed text, the button's caption alone")
    with step(s, "File > Print to a PDF file: the page shows the frames without their buttons"):
        pdf = os.path.join(s.folders["docs"], "frames.pdf")
        print_to_pdf(s, pdf)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        s.check(rough_first_page(s, pdf, "frames-printed")[1] > 0.0, "the printed page is blank")
        for caption in ("Compute...", "Measure...", "first"):
            s.check(caption not in text, f"the printed page holds {caption!r}")


def isotropy_readings(s):
    """Texture direction and Texture Isotropy on one surface: the two isotropy readings are named after
    what each measures (the Str of the surface as it stands; the surface less its form), on the page
    printed to PDF."""
    from .files import print_to_pdf, rough_first_page
    open_surface(s, "grooves", nx=96, ny=96,
                 height=lambda i, j: math.sin(0.35 * i + 0.1 * j) + 0.3 * math.sin(0.9 * j) + 0.0002 * i * j)
    study_frame(s, "ID_STUDIES_TEXTURE_DIRECTION", "Texture direction", pause=1.5)
    study_frame(s, "ID_STUDIES_ISOTROPY", "Texture Isotropy", pause=1.5)
    with step(s, "File > Print to a PDF file: each frame's isotropy says what it measures"):
        pdf = os.path.join(s.folders["docs"], "isotropy.pdf")
        print_to_pdf(s, pdf)
        rough_first_page(s, pdf, "isotropy-printed")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        lines = [line.strip() for line in text.splitlines() if line.strip().startswith("Isotropy")]
        s.check(any(line.startswith("Isotropy (Str):") for line in lines),
                f"the texture direction's reading is not named Str: {lines}")
        s.check(any(line.startswith("Isotropy (form removed)") for line in lines),
                f"the isotropy frame's reading does not say the form is removed: {lines}")
    with step(s, "File > Export Results: the two isotropies are two columns under two names"):
        from .day_rows import exported_table
        names, _ = exported_table(s, "isotropies")
        s.check("Isotropy" in names and "Isotropy (form removed)" in names,
                f"the exported names do not tell the two isotropies apart: {names}")


def readouts_before_a_click(s):
    """Studies > Frequency Spectrum on a surface of crossed waves: before a point is chosen its
    read-outs show stars and File > Export Results holds no wavelength, angle or magnitude; a click on
    the spectrum reads them out. A 2 mm profile in µm, Studies > Parameters: its exported roughness
    keys say the 0.8 mm cut-off in mm."""
    from .day_rows import exported_table
    from .files import print_to_pdf
    n, kx, ky = 64, 8, 4
    open_surface(s, "crossed", nx=n, ny=n, height=lambda i, j: math.cos(2 * math.pi * (kx * i / n - ky * j / n)))
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="spectrum-before-a-click", toolbar=False,
                pause=1.0)
    cursor_names = ("Wavelength", "Magnitude", "Angle (°)", "Angle (rad)", "X", "Y")
    with step(s, "before a click: stars on the printed page, nothing read out in the exported results"):
        pdf = os.path.join(s.folders["docs"], "spectrum.pdf")
        print_to_pdf(s, pdf)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        words = " ".join(text.split())
        words = words[words.find("Wavelength"):]  # the read-outs, after the image frame's axes
        # The wavelength, the angle and the phase (each twice) and the magnitude: stars, no number (the
        # cursor's X and Y cells stay empty until a point is chosen).
        s.check(words.startswith("Wavelength") and words.count("*****") >= 6 and "X:" not in words and
                not re.search(r"[0-9] (dBc|µm)", words), f"the read-outs show values: {words!r}")
        # With nothing published the export has nothing to write: its command is greyed.
        s.activate(s.listing().window(regex=MAIN))
        s.open_menu("File")
        item = s.wait("the File menu's Export Results", lambda l: l.item(id=IDS["ID_EXPORT_RESULTS_NEW_FILE"]))
        s.shot("spectrum-before-a-click-file-menu")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        if item["enabled"]:
            names, _ = exported_table(s, "unchosen")
            s.check(not any(name in cursor_names for name in names), f"values published before a click: {names}")
    with step(s, "a click on the spectrum off its centre: the read-outs are published"):
        r = page_view_of(s.listing().window(regex=MAIN))["rect"]
        at = (r["x"] + 600, r["y"] + 170)
        for _ in range(2):  # the first click may only activate the frame
            s.xdo("mousemove", str(at[0]), str(at[1]))
            time.sleep(0.1)
            s.xdo("click", "1")
            time.sleep(0.7)
        s.shot("spectrum-after-a-click")
        names, values = exported_table(s, "chosen")
        s.check("Wavelength" in names, f"no wavelength after the click: {names}")
    profile = os.path.join(s.folders["docs"], "long.sdf")
    write_surface(profile, 2000, 1, lambda i, j: 0.5 * math.sin(2 * math.pi * i / 97.0) + 0.2 * math.sin(i / 3.0))
    open_studiable_file(s, "long", profile)
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="profile-parameters-label", toolbar=False, pause=1.0)
    with step(s, "File > Export Results: the roughness keys of a profile in µm say the cut-off in mm"):
        names, _ = exported_table(s, "labels")
        filtered = [name for name in names if "(GS " in name or "(RC" in name or "(DIN " in name or "(SPL " in name]
        s.check(filtered, f"no filtered parameter among the exported names: {names}")
        wrong = [name for name in filtered if "µm" in name or " )" in name or not re.search(r"\(\S+ [0-9.]+ mm", name)]
        s.check(not wrong, f"keys with a cut-off in no true unit: {wrong}")


def opengl_turn_and_back(s):
    """A 1024 x 1024 surface in a continuous 3-D frame: a drag turns the live picture (the coarser
    preview while the button is down), and a drag back by the same distance gives the picture the frame
    showed at rest before."""
    open_surface(s, "large", nx=1024, ny=1024,
                 height=lambda i, j: math.sin(0.05 * i) * math.cos(0.04 * j) + ((i + j) % 30) * 0.03)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    area = page_view_rect(s)
    box = s.wait("the scene on the page", lambda l: scene_box_in(s, area), timeout=30)

    def gl_window(l):
        main = l.window(regex=MAIN)
        found = find(main, text="openGl window") if main else []
        return next((w for w in found if w.get("visible", True)), None)

    def settled(where):
        """The picture once two readings half a second apart agree."""
        last = page_pixels(s, where)
        for _ in range(40):
            time.sleep(0.5)
            now = page_pixels(s, where)
            if now == last:
                return now
            last = now
        raise StepFailed("the live window's picture does not settle")

    def drag(x, y, dx):
        s.xdo("mousemove", str(x), str(y))
        s.xdo("mousedown", "1")
        for k in range(1, 7):
            s.xdo("mousemove", str(x + dx * k // 6), str(y))
            time.sleep(0.1)
        moving = page_pixels(s, live)
        s.xdo("mouseup", "1")
        return moving

    with step(s, "a double click makes the frame live; a drag turns it, a drag back shows the first picture again"):
        s.xdo("mousemove", str(box[0] + 20), str(box[1] + 20))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        win = s.wait("the openGl window in the window listing", gl_window, timeout=15)["rect"]
        live = (win["x"], win["y"], win["w"], win["h"])
        at_rest = settled(live)
        s.shot("opengl-large-at-rest")
        cx, cy = win["x"] + win["w"] // 2, win["y"] + win["h"] // 2
        moving = drag(cx - 40, cy, 80)
        s.shot("opengl-large-turned")
        turned = settled(live)
        s.check(changed_frame_pixels(at_rest, moving, everywhere=True) > 2000, "the drag did not turn the live picture")
        s.check(changed_frame_pixels(at_rest, turned, everywhere=True) > 2000, "the turned picture is the first one")
        drag(cx + 40, cy, -80)
        back = settled(live)
        s.shot("opengl-large-back")
        # A few scattered pixels of the full picture's edges may come out otherwise once the view has
        # moved (as before the preview was made coarser); the surface itself is the same.
        where = []
        n = changed_frame_pixels(at_rest, back, everywhere=True, where=where)
        s.check(n < 100, f"turned back, the picture differs from the first one in {n} pixels, at {where[:12]}")
