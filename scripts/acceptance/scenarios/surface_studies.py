"""Studies of surfaces and binary images: their frames on the page and their menus."""

import math
import os
import time

from harness import IDS, StepFailed, find, plain
from .operators import binarization
from .steps import *  # noqa: F401,F403


def abbott_and_distance(s):
    """A tilted surface opened, then Studies > Abbott-Firestone Curve and Studies > Distance
    Measurement: both frames on the page; the measuring cursor's first point dragged with the
    mouse, its labels following."""
    open_surface(s, "tilted", nx=40, ny=30, height=lambda i, j: 0.05 * i + 0.03 * j)
    study_frames(s, (("ID_STUDIES_ABBOTT", "Abbott-Firestone Curve"), ("ID_STUDIES_DISTANCE", "Distance Measurement")))
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    area = (r["x"], r["y"], r["w"], r["h"])
    with step(s, "a click on the measurement's image activates it; point 1 dragged up and right moves label 1"):
        p1, p2 = cursor_ends(s, area)
        # activate the frame by a click half way along its segment, on the image
        s.xdo("mousemove", str((p1[0] + p2[0]) // 2 + 15), str((p1[1] + p2[1]) // 2 + 15))
        s.xdo("click", "1")
        time.sleep(0.5)
        s.xdo("mousemove", str(p1[0]), str(p1[1]))
        time.sleep(0.2)
        s.xdo("mousedown", "1")
        for k in range(1, 6):
            s.xdo("mousemove", str(p1[0] + 6 * k), str(p1[1] - 4 * k))
            time.sleep(0.1)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        s.shot("distance-dragged")
        q1, q2 = cursor_ends(s, area)
        s.check(abs(q2[0] - p2[0]) <= 2 and abs(q2[1] - p2[1]) <= 2, f"point 2 moved from {p2} to {q2}")
        s.check(q1[0] - p1[0] >= 15 and p1[1] - q1[1] >= 8, f"point 1 went from {p1} to {q1}, not up and right")
        s.check(s.alive(), "the program ended after the drag")


def level_studies(s):
    """A surface of three caps opened, then Studies > Volume of Islands and Studies > Slices: each
    frame on the page with its colour strip, marker and results, and its study toolbar."""
    def caps(i, j):
        z = 0.0
        for cx, cy in ((8, 8), (28, 10), (18, 20)):
            r2 = (i - cx) ** 2 + (j - cy) ** 2
            if r2 < 36:
                z = max(z, (36 - r2) ** 0.5 - 2)
        return z
    open_surface(s, "caps", nx=36, ny=28, height=caps)
    study_frames(s, (("ID_STUDIES_ISLANDS_VOLUME", "Volume of Islands"), ("ID_STUDIES_SLICES", "Slices")))


def hosted_studies(s):
    """A grooved surface opened, then Studies > Vectorisation of the Micro-valleys Network and Studies >
    Interactive Abbott curve on it, and the interactive curve again on a rough profile: each frame on
    the page with its study toolbar, the curve's window shown over its frame; the profile's frame
    activated by a click, then File > Print Preview: the window's picture on the paper, and the window
    back over its frame when the preview closes."""
    def grooves(i, j):
        return 0.001 * min(abs(j % 20 - 10), 5) + ((i * 7 + j * 3) % 13) * 0.00002

    def rough(i, j):
        return 0.5 * math.sin(i / 40.0) + ((i * 7919) % 101) * 0.004

    open_surface(s, "grooves", nx=120, ny=80, height=grooves)
    study_frames(s, (("ID_STUDIES_MICRO_VALLEYS", "Vectorisation of the Micro-valleys Network"),
                     ("ID_STUDIES_INTERACTIVE_ABBOTT", "Interactive Abbott curve")))
    open_surface_file(s, "rough_profile", 2000, 1, rough)
    study_frame(s, "ID_STUDIES_INTERACTIVE_ABBOTT", "the interactive curve on the profile",
                shot="profile-interactive-abbott",
                title="Studies > Interactive Abbott curve on the profile puts its frame on the page")
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]

    def window_shown(l):
        m = l.window(regex=MAIN)
        return bool(m and find(m, text="deltaHTp"))
    with step(s, "a click on the new frame activates it: its window shows over it"):
        # the new frame lies at the bottom left of the page view, scrolled into sight
        s.xdo("mousemove", str(r["x"] + 200), str(r["y"] + r["h"] - 120))
        s.xdo("click", "1")
        s.wait("the curve window shown", window_shown)
        s.shot("profile-interactive-abbott-active")
    with step(s, "File > Print Preview with the frame active shows its window on the paper, Close gives it back"):
        s.choose("File", "ID_FILE_PRINT_PREVIEW")
        close = s.wait("the preview's Close button",
                       lambda l: l.window(regex=MAIN) and find(l.window(regex=MAIN), text="Close"))
        s.check(not window_shown(s.listing()), "the curve window stays shown over the preview")
        s.shot("print-preview-with-active-frame")
        s.click(close[0])
        s.wait("the page view back", lambda l: l.window(regex=MAIN) and not find(l.window(regex=MAIN), text="Close"))
        s.wait("the curve window shown again", window_shown)
        s.shot("after-preview-active-again")


def grain_studies(s):
    """A surface binarised, then Studies > Measurement of one Grain and Studies > Parameter
    Distribution on the binary image: both frames on the page with their study toolbars."""
    binarization(s)
    study_frames(s, (("ID_STUDIES_GRAIN_MEASUREMENT", "Measurement of one Grain"),
                     ("ID_STUDIES_GRAIN_DISTRIBUTION", "Parameter Distribution")))


def hole_studies(s):
    """A surface with a dimple opened, then Studies > Volume of a Hole/Peak: the frame with the
    surface and its greyed button; a profile with a hole opened too, then Studies > Surface of a
    Hole/Peak: the profile with its two cursors, the hole filled and its results."""
    def dimple(i, j):
        r2 = (i - 20) ** 2 + (j - 15) ** 2
        return -((100 - r2) ** 0.5 - 6) if r2 < 64 else 0.0
    open_surface(s, "dimple", nx=40, ny=30, height=dimple)
    study_frames(s, (("ID_STUDIES_HOLE_VOLUME", "Volume of a Hole/Peak"),))
    open_surface_file(s, "hole", nx=300, ny=1,
                      height=lambda i, j: -4.0 * max(0.0, 1 - ((i - 150) / 60.0) ** 2) + 0.5 * ((i // 25) % 2))
    study_frames(s, (("ID_STUDIES_HOLE_SURFACE", "Surface of a Hole/Peak"),))


def watershed_studies(s):
    """A surface of four bumps opened, then Studies > Motifs Analysis: the frame with its outlines, its
    markers and its results, and its study toolbar."""
    import math

    def bumps(i, j):
        return sum((1.0 + 0.2 * k) * math.exp(-((i - 10 - 20 * (k % 2)) ** 2 + (j - 8 - 16 * (k // 2)) ** 2) / 8.0)
                   for k in range(4))
    open_surface(s, "bumps", nx=40, ny=32, height=bumps)
    study_frames(s, (("ID_STUDIES_MOTIFS_ANALYSIS", "Motifs Analysis"),))
    at = motifs_frame_point(s)

    def frame_menu():
        """A click activates the frame in place; the right click then opens the frame's own menu."""
        s.activate(s.listing().window(regex=MAIN))
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        time.sleep(0.5)
        s.xdo("click", "3")

    def pick_from_context_menu(command, shot):
        frame_menu()
        item = s.wait(f"the {command} item", lambda l: l.item(id=IDS[command]), timeout=10)
        s.shot(shot + "-menu")
        s.click(item)

    with step(s, "the context menu's Segmentation Options opens the options dialog; OK closes it"):
        before = {w["xid"] for w in s.listing().windows()}
        pick_from_context_menu("ID_LPE_OPTIONS", "lpe-options")
        d = dialog_titled(s, before, "Segmentation options")
        s.activate(d)
        time.sleep(0.3)
        s.shot("lpe-options-dialog")
        close_dialog(s, d)
        s.check(s.alive(), "the program ended after the options dialog")
    with step(s, "the symbol popup of the context menu picks the square markers"):
        frame_menu()
        popup = s.wait("the symbol popup", lambda l: next((e for e in l.menu_items() if e["popup"] and
                                                           plain(e["text"]).endswith("symbol")), None), timeout=10)
        s.click(popup)
        square = s.wait("the square symbol", lambda l: l.item(id=IDS["ID_CHART_SQUARE_SYMBOL"]), timeout=10)
        s.shot("lpe-symbols-menu")
        s.click(square)
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        time.sleep(0.5)
        s.shot("lpe-square-markers")
        s.check(s.alive(), "the program ended after the symbol")
    with step(s, "the pointer resting on the symbol button of the study toolbar shows the square's tip"):
        hover_study_bar_button(s, MOTIFS_BAR_BEFORE_SYMBOL, "lpe-symbol-button-tip")
    with step(s, "the context menu's export asks for \"Motifs Data.txt\" and writes the motif table there"):
        before = {w["xid"] for w in s.listing().windows()}
        pick_from_context_menu("ID_LPE_EXPORT", "lpe-export")
        d, _ = file_dialog(s, before)
        path = os.path.join(s.folders["docs"], "motifs.txt")
        s.shot("lpe-export-dialog")
        type_into(s, d, current_name_field(s, d), path)
        s.key("Return")
        s.wait_gone("the save dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("the motif table", lambda l: os.path.exists(path), timeout=10)
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        s.check(lines[0].startswith(b"#_Motif\ttype\t") and len(lines) >= 4, f"the table starts {lines[:3]!r}")


def peak_count(s):
    """A surface of four bumps opened, then Studies > Peak Count Distribution: the histogram frame; from
    its context menu (picked with the keyboard: the listing gives the menu bar's popups only) the log
    curve, its "Base level" dialog, the "Density settings" dialog of the bars and the watershed peaks."""
    import math

    def bumps(i, j):
        return sum((1.0 + 0.2 * k) * math.exp(-((i - 10 - 20 * (k % 2)) ** 2 + (j - 8 - 16 * (k // 2)) ** 2) / 8.0)
                   for k in range(4))
    open_surface(s, "bumps", nx=40, ny=32, height=bumps)
    study_frames(s, (("ID_STUDIES_PEAK_COUNT", "Peak Count Distribution"),))
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    # The frame stands right of the surface's own image frame.
    at = (r["x"] + 600, r["y"] + 170)
    # The items in order: six colours, Bars settings, Lines, the two counts, the three views, the two
    # scales, Base level (enabled in the log view only).
    with step(s, "a click in its graph activates the frame"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        time.sleep(0.5)
        s.shot("pcd-frame-active")
        s.check(s.alive(), "the program ended after activating the frame")
    with step(s, "the context menu's PCD log curve shows the log curve"):
        context_menu_pick(s, at, ["Down"] * 13, "pcd-log")
        time.sleep(0.5)
        s.shot("pcd-log-curve")
        s.check(s.alive(), "the program ended after the log view")
    for keys, title, shot in ((["Up"], "Base level", "pcd-base-level"),
                              (["Down"] * 7, "Density settings", "pcd-bars")):
        with step(s, f"the context menu opens {title!r} over the main window; OK closes it"):
            before = {w["xid"] for w in s.listing().windows()}
            context_menu_pick(s, at, keys, shot)
            d = dialog_titled(s, before, title)
            s.activate(d)
            time.sleep(0.3)
            s.shot(shot + "-dialog")
            close_dialog(s, d)
            s.check(s.alive(), "the program ended after the dialog")
    with step(s, "the context menu's Number of Peaks counts the watershed peaks in the histogram"):
        context_menu_pick(s, at, ["Down"] * 10, "pcd-peaks")
        time.sleep(0.5)
        s.shot("pcd-peaks")
        s.check(s.alive(), "the program ended after counting the peaks")
