"""Studies of profiles and series of profiles: their frames on the page and their menus."""

import math
import re
import os
import struct
import subprocess
import time
import zlib

from harness import IDS, StepFailed, center, find, plain
from .steps import *  # noqa: F401,F403


def step_height(s):
    """A profile with a groove 1 µm deep opened, then Studies > Step Height Measurement: the frame
    with the profile, its step found and the per-step table."""
    open_surface(s, "groove", nx=400, ny=1, height=lambda i, j: -1.0 if 180 <= i < 220 else 0.0)
    general_bar = {"rect": {"w": 0}}
    with step(s, "the Studies popup offers Step Height Measurement for the profile"):
        studies_popup_offers(s, "the Step Height Measurement item", "ID_STUDIES_STEP_HEIGHT", "menu-studies-profile")
    general_bar = study_frame(s, "ID_STUDIES_STEP_HEIGHT", "Step Height Measurement", shot="step-height-frame",
                              title="Studies > Step Height Measurement puts the step-height frame on the page with "
                                    "its toolbar", alive=False)
    with step(s, "a click in its graph activates the frame"):
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        # the frame comes under the profile's own graph frame, on the left of the page
        s.xdo("mousemove", str(r["x"] + 300), str(r["y"] + 330))
        s.xdo("click", "1")
        time.sleep(0.5)
        s.shot("step-height-frame-active")
        s.check(s.alive(), "the program ended after activating the frame")
    with step(s, "the study bar shows the active frame's own toolbar, wider than the frame toolbar"):
        bar = s.wait("the study toolbar", study_bar)[0]
        s.check(bar["rect"]["w"] > general_bar["rect"]["w"],
                f"the study bar kept its width {bar['rect']['w']} (frame toolbar {general_bar['rect']['w']})")
        path = os.path.join(s.dir, "step-height-study-toolbar.png")
        b = bar["rect"]
        grab(s.env, ["-crop", f"{b['w']}x{b['h']}+{b['x']}+{b['y']}", path])
    # The settings dialogs from the frame's context menu, picked with the keyboard (the listing gives
    # the items of the menu bar's popups only): "Parameter list" is its last item, "Settings" its tenth
    # (after the five colours, the segment colour and the three methods). Each dialog opens over the main
    # window; OK closes it. (The filter settings belong to frames in cursor-set mode, which only
    # documents bring.)
    for keys, title, shot in ((["Up"], "Selection of the displayed results", "step-height-results"),
                              (["Down"] * 10, "Settings", "step-height-settings")):
        with step(s, f"the context menu opens {title!r}; OK closes it"):
            before = {w["xid"] for w in s.listing().windows()}
            context_menu_pick(s, (r["x"] + 300, r["y"] + 330), keys, shot)
            d = dialog_titled(s, before, title)
            main = s.listing().window(regex=MAIN)
            s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                    f"the dialog {title!r} is not transient for the main window")
            s.activate(d)
            time.sleep(0.3)
            s.shot(shot + "-dialog")
            close_dialog(s, d)
            s.check(s.alive(), "the program ended after the dialog")


def profile_distance(s):
    """An arc of a profile opened, then Studies > Distance Measurement: the frame with its pair of
    bars and results; from its context menu the coordinates of a point with the extremums, the bar
    pairs again and the parameter list."""
    open_surface(s, "arc", nx=400, ny=1, height=lambda i, j: ((25.0 - ((i - 200) * 0.01) ** 2) ** 0.5 - 5.0) * 100)
    with step(s, "the Studies popup offers Distance Measurement for the profile"):
        studies_popup_offers(s, "the Distance Measurement item", "ID_STUDIES_DISTANCE", "menu-studies-profile")
    general_bar = study_frame(s, "ID_STUDIES_DISTANCE", "Distance Measurement", shot="distance-frame",
                              title="Studies > Distance Measurement puts the distance frame on the page with its "
                                    "toolbar", alive=False)
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    # the frame comes under the profile's own graph frame, on the left of the page; a point of its
    # graph away from the bars (which sit at its left end)
    inside = (str(r["x"] + 300), str(r["y"] + 330))
    with step(s, "a click in its graph activates the frame and shows its own toolbar"):
        s.xdo("mousemove", *inside)
        s.xdo("click", "1")
        time.sleep(0.5)
        bar = s.wait("the study toolbar", study_bar)[0]
        s.check(bar["rect"]["w"] > general_bar["rect"]["w"],
                f"the study bar kept its width {bar['rect']['w']} (frame toolbar {general_bar['rect']['w']})")
        s.shot("distance-frame-active")
    # The context menu's items picked with the keyboard: after the five colours come "Coordinates of
    # a point", "Multiple Distance Measurement", "Display / Hide extremums" and "Lines"; "Parameter
    # list" is the last item.
    for keys, shot in ((["Down"] * 6, "distance-coordinates"), (["Down"] * 8, "distance-extremums"),
                       (["Down"] * 7, "distance-pairs")):
        with step(s, f"the context menu's item {len(keys) - 5} of the measure changes the frame ({shot})"):
            s.xdo("mousemove", *inside)
            s.xdo("click", "3")
            s.wait("the context menu", lambda l: l.popups())
            s.key(*keys)
            time.sleep(0.3)
            s.shot(shot + "-menu")
            s.key("Return")
            s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
            time.sleep(0.5)
            s.shot(shot)
            s.check(s.alive(), "the program ended after the command")
    with step(s, "the context menu opens the parameter list; OK closes it"):
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", *inside)
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        s.key("Up")
        time.sleep(0.3)
        s.key("Return")
        d = dialog_titled(s, before, "Distance Measurement")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                "the parameter list is not transient for the main window")
        s.activate(d)
        time.sleep(0.3)
        s.shot("distance-parameters-dialog")
        close_dialog(s, d)
        s.check(s.alive(), "the program ended after the dialog")


def rk_chart_critical(s):
    """A grooved profile opened, then Studies > Rk Calculation Profiles and Studies > Critical Size /
    Critical Spacing; a surface opened and converted into a series of profiles, then Studies > Control
    Chart: each frame on the page with its own study toolbar."""
    open_surface(s, "grooved", nx=2000, ny=1,
                 height=lambda i, j: math.sin(2 * math.pi * i / 500) - (20.0 if i % 250 < 4 else 0.0))
    with step(s, "the Studies popup offers Rk Calculation Profiles and Critical Size for the profile"):
        studies_popup_offers(s, "the Rk Calculation Profiles item", "ID_STUDIES_RK_PROFILES", "menu-studies-rk-profile")
        studies_popup_offers(s, "the Critical Size item", "ID_STUDIES_CRITICAL_SIZE", "menu-studies-critical-profile")

    study_frames(s, (("ID_STUDIES_RK_PROFILES", "Rk Calculation Profiles"),
                     ("ID_STUDIES_CRITICAL_SIZE", "Critical Size / Critical Spacing")))
    # rows 4 mm long, so that the default parameter (at its 0.8 mm cut-off) is computed on each
    open_surface_file(s, "rows", 4000, 5, lambda i, j: (1 + j) * 0.1 * math.sin(0.07 * i))
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    with step(s, "the Studies popup offers Control Chart for the series"):
        studies_popup_offers(s, "the Control Chart item", "ID_STUDIES_CONTROL_CHART", "menu-studies-series")
    study_frame(s, "ID_STUDIES_CONTROL_CHART", "Control Chart")
    with step(s, "the control chart computed its values: no message about a parameter it cannot compute"):
        main = s.listing().window(regex=MAIN)
        boxes = [w for w in s.listing().windows() if w["xid"] != (main or {}).get("xid") and
                 plain(w.get("title", "")) == "Quorlands"]
        s.check(not boxes, "a message box came up over the control chart")


def profile_studies(s):
    """A profile of five bumps opened, then Studies > Summits Height Measurement (its frame, toolbar and
    results dialog from the context menu) and Studies > Roughness and Waviness Profile Curves (its
    frame, the roughness curve switched on and the filter settings from its context menu)."""
    def bump(i, j):
        k = (i - 300) // 450
        return [1.0, 2.0, 3.0, 2.0, 1.0][k] if i >= 300 and k < 5 and (i - 300) % 450 < 100 else 0.0
    open_surface(s, "bumps", nx=2501, ny=1, height=bump)

    def context_dialog(at, title, shot):
        """The last item of the frame's context menu opens the dialog; OK closes it."""
        before = {w["xid"] for w in s.listing().windows()}
        context_menu_pick(s, at, ["Up"], shot)
        d = dialog_titled(s, before, title)
        s.activate(d)
        time.sleep(0.3)
        s.shot(shot + "-dialog")
        close_dialog(s, d)
        s.check(s.alive(), "the program ended after the dialog")

    def frame_point(dx, dy):
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        return r["x"] + dx, r["y"] + dy

    # each new frame comes under the previous one: the summits frame under the profile's own graph
    # frame, the filtered one under the summits frame
    for command, what, shot, dy in (("ID_STUDIES_SUMMITS_HEIGHT", "Summits Height Measurement", "summits", 330),
                                    ("ID_STUDIES_FILTERED_PROFILE", "Roughness and Waviness Profile Curves", "filtered",
                                     700)):
        with step(s, f"the Studies popup offers {what} for the profile"):
            studies_popup_offers(s, f"the {what} item", command, f"menu-studies-{shot}")
        study_frame(s, command, what, shot=f"{shot}-frame", title=f"Studies > {what} puts its frame on the page",
                    toolbar=False, pause=1.0)
        with step(s, f"a click in the {what} frame activates it and shows its study toolbar"):
            at = frame_point(300, dy)
            s.xdo("mousemove", str(at[0]), str(at[1]))
            s.xdo("click", "1")
            time.sleep(0.5)
            s.wait("the study toolbar", study_bar)
            s.shot(f"{shot}-frame-active")
        if shot == "summits":
            with step(s, "its context menu opens 'Selection of the displayed results' with the lengths; OK closes it"):
                context_dialog(at, "Selection of the displayed results", "summits-parameters")
        else:
            with step(s, "its context menu switches the roughness curve on"):
                context_menu_pick(s, at, ["Down"] * 8, "filtered-roughness")
                time.sleep(0.5)
                s.shot("filtered-both-curves")
                s.check(s.alive(), "the program ended after switching the roughness curve")
            with step(s, "its context menu opens 'Filter settings'; OK closes it"):
                context_dialog(at, "Filter settings", "filtered-settings")


def motifs_and_envelopes(s):
    """A profile of triangles on a sine opened, then Studies > R && W Motifs and Studies > Morphological
    Envelopes: each frame with its own toolbar, and the last item of its context menu opening its
    dialog ("Motifs limits", "Size of the structuring element"), which OK closes."""
    def height(i, j):
        t = (i % 100) / 100.0
        return (4 * t - 1 if t < 0.5 else 3 - 4 * t) + 10.0 * math.sin(2 * math.pi * i / 1000)
    open_surface(s, "motifs", nx=4001, ny=1, height=height)
    with step(s, "the Studies popup offers both studies for the profile"):
        studies_popup_offers(s, "the motifs item", "ID_STUDIES_RW_MOTIFS", "menu-studies-motifs")
        studies_popup_offers(s, "the envelopes item", "ID_STUDIES_MORPHOLOGICAL_ENVELOPES", "menu-studies-envelopes")
    for command, title, shot in (("ID_STUDIES_RW_MOTIFS", "Motifs limits", "motifs"),
                                 ("ID_STUDIES_MORPHOLOGICAL_ENVELOPES", "Size of the structuring element",
                                  "envelopes")):
        study_frame(s, command, command, shot=shot + "-frame",
                    title=f"Studies > {command} puts its frame on the page with its toolbar")
        with step(s, f"the frame's context menu ends with the item that opens {title!r}; OK closes it"):
            main = s.listing().window(regex=MAIN)
            r = page_view_of(main)["rect"]
            # the new frame lies under the ones before it: its graph is clicked where it is drawn
            y = r["y"] + (330 if shot == "motifs" else 330 + 390)
            before = {w["xid"] for w in s.listing().windows()}
            s.xdo("mousemove", str(r["x"] + 300), str(y))
            s.xdo("click", "1")
            time.sleep(0.3)
            s.xdo("click", "3")
            s.wait("the context menu", lambda l: l.popups())
            s.key("Up")
            time.sleep(0.3)
            s.shot(shot + "-menu")
            s.key("Return")
            d = dialog_titled(s, before, title)
            s.activate(d)
            time.sleep(0.3)
            s.shot(shot + "-dialog")
            close_dialog(s, d)
            s.check(s.alive(), "the program ended after the dialog")


def series_of_profiles(s):
    """A wavy surface opened and converted into a series of profiles, then Studies > Series of
    Profiles curves: the frame with every profile and the current one; activated by a click, its own
    toolbar in the study bar; from its context menu "Mean" shows the mean profile and "Next" steps to
    the second profile."""
    open_surface(s, "waves", nx=80, ny=12, height=lambda i, j: 0.2 * math.sin(i / 6.0 + j) + 0.05 * j)
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    with step(s, "the Studies popup offers Series of Profiles curves for the series"):
        studies_popup_offers(s, "the Series of Profiles curves item", "ID_STUDIES_PROFILE_SERIES", "menu-studies-series")
    study_frame(s, "ID_STUDIES_PROFILE_SERIES", "Series of Profiles curves", shot="series-frame",
                title="Studies > Series of Profiles curves puts the series frame on the page with its toolbar")
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    # the series' own display frame comes first under the surface's, the new one under it
    spot = (str(r["x"] + 350), str(r["y"] + 650))
    with step(s, "a click in its graph activates the frame"):
        s.xdo("mousemove", *spot)
        s.xdo("click", "1")
        time.sleep(0.5)
        s.shot("series-frame-active")
        s.check(s.alive(), "the program ended after activating the frame")
    # The context menu's last items, from the bottom: Sup, Mean, Inf, All profiles, Current profile,
    # Next, Cinema, Previous.
    for ups, what, shot in ((2, "Mean", "series-mean"), (6, "Next", "series-next")):
        with step(s, f"the context menu's {what!r} redraws the frame"):
            s.xdo("mousemove", *spot)
            s.xdo("click", "3")
            s.wait("the context menu", lambda l: l.popups())
            s.key(*(["Up"] * ups))
            time.sleep(0.3)
            s.shot(shot + "-menu")
            s.key("Return")
            time.sleep(0.5)
            s.shot(shot)
            s.check(s.alive(), f"the program ended after {what}")


def contour_analysis(s):
    """A profile opened, then Studies > Contour Analysis: the frame with its study toolbar; a click on
    the frame shows the contour window over it and the drawing toolbar at the bottom; the drawing
    toolbar's segment tool, a real drag across the descending ramp makes a segment, and the
    horizontal dimension button puts its dimension with its value on it."""
    def shape(i, j):
        return 0.0 if i < 100 else -0.02 * (i - 100) if i < 200 else -2.0 if i < 300 else -2.0 + 0.01 * (i - 300)

    open_surface(s, "contour_profile", nx=400, ny=1, height=shape)
    study_frames(s, (("ID_STUDIES_CONTOUR_ANALYSIS", "Contour Analysis"),))
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    with step(s, "a click on the frame shows the contour window over it and the drawing toolbar"):
        try:
            box = s.wait("the contour drawn on the page",
                         lambda l: coloured_box(s, (r["x"] + 4, r["y"] + 4, r["w"] - 24, r["h"] - 24)))
        except StepFailed:
            raise StepFailed("no picture of the contour on the page") from None
        s.xdo("mousemove", str((box[0] + box[2]) // 2), str((box[1] + box[3]) // 2))
        s.xdo("click", "1")

        def overlap(a, b):
            return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and \
                b["y"] < a["y"] + a["h"]

        def laid_out(l):
            """The contour window and the drawing toolbar, once the main window has made room for the bar:
            the bar shows before the frame lays itself out again around it."""
            main = l.window(regex=MAIN)
            windows = find(main, id=1999) if main else []
            bars = find(main, text="Contour Drawing Toolbar") if main else []
            if not windows or not bars:
                return None
            view = page_view_of(main)["rect"]
            return (windows[0], bars[0]) if not overlap(bars[0]["rect"], view) else None
        window, bar = s.wait("the contour window and the drawing toolbar beside the page", laid_out)
        s.shot("contour-active")

    def press_tool(index, separators):
        """Button `index` of the drawing toolbar (24 x 22 images in 31-pixel buttons, 8-pixel separators)."""
        b = bar["rect"]
        s.xdo("mousemove", str(b["x"] + 2 + 31 * index + 8 * separators + 15), str(b["y"] + b["h"] // 2))
        s.xdo("click", "1")
        time.sleep(0.3)

    with step(s, "the segment tool and a drag across the ramp make a segment; the horizontal dimension shows its value"):
        press_tool(1, 0)
        w = window["rect"]
        y = w["y"] + w["h"] * 3 // 4
        x1, x2 = w["x"] + w["w"] * 30 // 100, w["x"] + w["w"] * 45 // 100
        s.xdo("mousemove", str(x1), str(y))
        s.xdo("mousedown", "1")
        for k in range(1, 6):
            s.xdo("mousemove", str(x1 + (x2 - x1) * k // 5), str(y))
            time.sleep(0.05)
        s.xdo("mouseup", "1")
        time.sleep(0.3)
        s.shot("contour-segment")
        before = coloured_box(s, (w["x"], w["y"], w["w"], w["h"]))
        press_tool(9, 4)
        time.sleep(0.5)
        s.shot("contour-dimension")
        s.check(s.alive(), "the program ended after the horizontal dimension")
        s.check(before is not None, "nothing coloured in the contour window")

    with step(s, "a right click on the segment drops its menu; its middle point is made"):
        w = window["rect"]
        w_, h_, px = root_pixels(s)
        xm = w["x"] + w["w"] * 37 // 100
        ys = [y for y in range(w["y"] + 10, w["y"] + w["h"] - 10)
              if max(px[3 * (y * w_ + xm):3 * (y * w_ + xm) + 3]) - min(px[3 * (y * w_ + xm):3 * (y * w_ + xm) + 3]) > 100]
        if not ys:
            raise StepFailed("no segment under the middle of the drag")
        s.xdo("mousemove", str(xm), str(ys[len(ys) // 2]))
        s.xdo("click", "3")
        item = s.wait("the segment's menu", lambda l: l.item(id=IDS["ID_CONTOUR_CREATE_MIDDLE"]))
        s.shot("contour-segment-menu")
        s.click(item)
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.3)
        s.shot("contour-middle-point")
        s.check(s.alive(), "the program ended after the segment's menu")

    def press_study(index, separators):
        """Button `index` of the study toolbar (28-pixel buttons after its grip, 8-pixel separators)."""
        b = s.wait("the study toolbar", study_bar)[0]["rect"]
        s.xdo("mousemove", str(b["x"] + 26 + 28 * index + 8 * separators), str(b["y"] + b["h"] // 2))
        s.xdo("click", "1")
        time.sleep(0.3)

    with step(s, "the study toolbar zooms out, scrolls, shows the axes and toggles the points; the window follows"):
        for _ in range(3):
            press_study(5, 2)
        for index in (6, 7, 8, 9):
            press_study(index, 3)
        press_study(3, 2)
        press_study(12, 4)
        press_study(12, 4)
        time.sleep(0.5)
        s.shot("contour-zoomed-out-with-axes")
        s.check(s.alive(), "the program ended after the study toolbar's buttons")
    with step(s, "the drawing toolbar's arc and selection tools; merging without two segments warns"):
        press_tool(2, 0)
        press_tool(0, 0)
        press_tool(5, 1)
        box = s.wait("the warning", lambda l: l.window(title="Quorlands") or l.window(regex="Quorlands$|Warning"))
        s.shot("contour-merge-warning")
        s.key("Return")
        s.wait_gone("the warning", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.check(s.alive(), "the program ended after the drawing toolbar's buttons")


def bearing_studies(s):
    """A rough profile and a rough surface opened, then the graphical studies of the bearing-ratio
    curve: Studies > Graphical Study of Rk Parameters and of Rq Parameters on the profile, of Sk
    Parameters, Rq Parameters and Volume Parameters on the surface, each frame on the page with the
    study toolbar."""
    def rough(i, j):
        return 0.5 * math.sin(i / 40.0) + 0.3 * math.cos(j / 25.0) + ((i * 7919 + j * 104729) % 101) * 0.004

    texts = {"ID_STUDIES_RK_GRAPHICAL": "Graphical Study of Rk Parameters",
             "ID_STUDIES_SK_GRAPHICAL": "Graphical Study of Sk Parameters",
             "ID_STUDIES_RQ_GRAPHICAL": "Graphical Study of Rq Parameters",
             "ID_STUDIES_VOLUME_PARAMETERS": "Graphical Study of Volume Parameters"}
    kinds = [("profile", 2000, 1, ["ID_STUDIES_RK_GRAPHICAL", "ID_STUDIES_RQ_GRAPHICAL"]),
             ("surface", 150, 100, ["ID_STUDIES_SK_GRAPHICAL", "ID_STUDIES_RQ_GRAPHICAL", "ID_STUDIES_VOLUME_PARAMETERS"])]
    start_to_main(s)
    for kind, nx, ny, commands in kinds:
        open_surface_file(s, "rough_" + kind, nx, ny, rough)
        for command in commands:
            study_frame(s, command, texts[command], shot=kind + "-" + command.lower(),
                        title=f"Studies > {texts[command]} on the {kind} puts its frame on the page with its study "
                              "toolbar")


def text_frames(s):
    """Illustrations > Text Block: a text frame ready for typing takes two lines; Shift+Left selects the
    second, Bold comes from the frame's context menu and a size from the font-size button of its own
    toolbar (387) on the study bar. The document saved and reopened: a click on the frame shows the
    text in its editor. The text copied and pasted into a second block; the page printed to a PDF file
    in which pdftotext finds the text."""
    path = os.path.join(s.folders["docs"], "texts.qrl")
    pdf = os.path.join(s.folders["docs"], "texts.pdf")
    start_to_main(s)

    def editors(l):
        main = l.window(regex=MAIN)
        return [e for e in find(main, id=1001) if e.get("qt") == "QTextEdit" and e["rect"]["w"] > 0] if main else []

    def editor_text(l, index=0):
        eds = editors(l)
        return plain(eds[index].get("text", "")) if len(eds) > index else None

    with step(s, "Illustrations > Text Block puts a text frame on the page, ready for typing"):
        s.choose("Illustrations", "ID_ILLUSTRATION_TEXT")
        ed = s.wait("the text frame's editor", lambda l: editors(l) and editors(l)[0])
        s.type("First line")
        s.key("Return")
        s.type("Second line")
        s.wait("the typed text in the editor", lambda l: (editor_text(l) or "").replace("\r", "\n") == "First line\nSecond line")
        s.shot("text-typed")
    at = (ed["rect"]["x"] + 30, ed["rect"]["y"] + 6)
    with step(s, "Shift+Left selects the second line; the context menu's Bold makes it bold"):
        s.key(*(["shift+Left"] * len("Second line")))
        # Background colour, Colour, Font, Font size, then Bold.
        context_menu_pick(s, at, ["Down"] * 5, "text-context")
        time.sleep(0.3)
        s.shot("text-bold")
        s.check(s.alive(), "the program ended after Bold")
    with step(s, "the study bar's font-size button drops the sizes; 24 is picked with the keyboard"):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        # Layout of the study bar: border, gripper, 23-pixel buttons, 8-pixel separators; the size
        # button comes after three buttons and two separators.
        x = bar["x"] + 6 + 7 + 23 * 3 + 8 * 2 + 11
        y = bar["y"] + bar["h"] // 2
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        s.wait("the sizes popup", lambda l: l.popups())
        time.sleep(0.3)
        s.shot("text-sizes")
        # 7 8 9 10 11 12 13 14 | 15 16 18 20 22 24: the fourteenth size.
        s.key(*(["Down"] * 14))
        s.key("Return")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.3)
        s.shot("text-sized")
    with step(s, "the document saved, closed and reopened: a click shows the text in the frame's editor"):
        type_file_name(s, path, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {path}", lambda l: os.path.exists(path))
        close_document(s)
        type_file_name(s, path, "File", "ID_FILE_OPEN")
        title_is(s, r"^texts(\.qrl)?" + MAIN, "the reopened document's title")
        time.sleep(0.5)
        s.shot("text-reopened")
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        s.wait("the reopened text in the editor",
               lambda l: (editor_text(l) or "").replace("\r", "\n") == "First line\nSecond line")
        s.shot("text-reopened-editing")
    with step(s, "the text copied and pasted into a second text block"):
        s.key("ctrl+a")
        s.choose("Edit", "ID_EDIT_COPY")
        s.choose("Illustrations", "ID_ILLUSTRATION_TEXT")
        s.wait("the second block's editor", lambda l: editors(l))
        s.choose("Edit", "ID_EDIT_PASTE")
        s.wait("the pasted text", lambda l: (editor_text(l) or "").replace("\r", "\n").startswith("First line\nSecond line"))
        time.sleep(0.3)
        s.shot("text-pasted")
    with step(s, "File > Print to a PDF file in which pdftotext finds the text"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT")
        dialog = new_top_level(s, before, "the print dialog")
        s.activate(dialog)
        for turn in range(3):
            edits = name_fields(dialog, pdf_only=turn == 0)
            if edits:
                type_into(s, dialog, edits[0], pdf)
            s.activate(dialog)
            s.key("Return")
            s.wait_gone("the print dialog", lambda l: any(w["xid"] == dialog["xid"] for w in l.windows()))
            nxt = [w for w in s.listing().windows() if w["xid"] not in before]
            if not nxt:
                break
            dialog = nxt[0]
        s.wait(f"the PDF {pdf}", lambda l: os.path.exists(pdf) and os.path.getsize(pdf) > 0, timeout=20)
        done = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=30)
        s.check(done.returncode == 0, f"pdftotext cannot read the PDF: {done.stderr.strip()}")
        s.check("First line" in done.stdout and "Second line" in done.stdout,
                f"pdftotext finds {done.stdout.strip()!r}")


def parameter_tables(s):
    """Studies > Parameters on a profile (a one-row file) and on a series made by Operators > Convert into
    a series of profiles: the table frame on the page, the text frame's toolbar with "Parameter list"
    in the study bar once the frame is clicked, and "Define a list of parameters" from the frame's
    context menu: a parameter added, OK."""
    def frame_point(dx, dy):
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        return r["x"] + dx, r["y"] + dy

    def table_and_list(shot, dy):
        study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot=f"{shot}-table", toolbar=False, pause=1.0,
                    title=f"Studies > Parameters puts the {shot} table on the page")
        # The new table takes the next free place: its editor, shown while it is new, says where.
        main = s.listing().window(regex=MAIN)
        edits = [e for e in main.get("inside", []) if e.get("class") == "RichEdit20W"]
        at = center(edits[-1]) if edits else frame_point(300, dy)
        with step(s, f"a click in the {shot} table shows its toolbar in the study bar"):
            s.xdo("mousemove", str(at[0]), str(at[1]))
            s.xdo("click", "1")
            time.sleep(0.5)
            s.wait("the study toolbar", study_bar)
            s.shot(f"{shot}-table-active")
        with step(s, f"the {shot} table's context menu opens 'Define a list of parameters'; a parameter added, OK"):
            before = {w["xid"] for w in s.listing().windows()}
            context_menu_pick(s, at, ["Up"], f"{shot}-table-context")
            d = dialog_titled(s, before, "Define a list of parameters")
            s.activate(d)
            time.sleep(0.3)
            available = dialog_control(s, d, "IDC_PS_AVAILABLE", enabled=False)
            r = available["rect"]
            s.xdo("mousemove", str(r["x"] + 20), str(r["y"] + 8))
            s.xdo("click", "1")
            time.sleep(0.2)
            s.click(dialog_control(s, d, "IDC_PS_COPY"))
            time.sleep(0.3)
            s.shot(f"{shot}-parameter-list")
            close_dialog(s, d)
            time.sleep(0.5)
            s.shot(f"{shot}-table-after")
            s.check(s.alive(), "the program ended after the parameter list")

    def profile(s):
        open_surface(s, "sine", nx=2001, ny=1, height=lambda i, j: math.sin(i / 16.0))
        table_and_list("profile", 330)

    def series(s):
        open_surface(s, "waves", nx=80, ny=12, height=lambda i, j: 0.2 * math.sin(i / 6.0 + j) + 0.05 * j)
        operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                                "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
        table_and_list("series", 200)

    separately(s, profile, series)
def generated_texts(s):
    """The frames whose text the program writes: a surface opened and its image frame selected, Ctrl+L
    puts its legend under it; Illustrations > Date and a pick in the format popup of its own toolbar;
    Edit > Append a Page with a Page Number frame on each page; Illustrations > User Information and
    its "Personal information" dialog typed in from the frame's toolbar. Printed to a PDF file:
    pdftotext reads "Page 1" and "Page 2" on their pages, the legend, the date and the typed name."""
    pdf = os.path.join(s.folders["docs"], "generated.pdf")
    name = "Ada Lovelace"
    open_surface(s, "generated")

    def editors(l):
        main = l.window(regex=MAIN)
        return [e for e in find(main, id=1001) if e.get("qt") == "QTextEdit" and e["rect"]["w"] > 0] if main else []

    def bar_button(n_buttons, n_separators):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        # Border, gripper, 23-pixel buttons, 8-pixel separators (as the text frames' scenario measures).
        return bar["x"] + 6 + 7 + 23 * n_buttons + 8 * n_separators + 11, bar["y"] + bar["h"] // 2

    with step(s, "Ctrl+L puts the legend of the selected image frame under it"):
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+l")
        s.wait("the legend's sentence", lambda l: any("Pseudo-colour image" in plain(e.get("text", "")) for e in editors(l)))
        time.sleep(0.3)
        s.shot("generated-legend")
    with step(s, "Illustrations > Date, and a format picked in the popup of its toolbar's format button"):
        s.choose("Illustrations", "ID_ILLUSTRATION_DATE")
        time.sleep(0.5)
        # Ten text buttons and five separators, then "Date format".
        x, y = bar_button(10, 5)
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        s.wait("the date formats popup", lambda l: l.popups())
        time.sleep(0.3)
        s.shot("generated-date-formats")
        s.key("Down", "Down", "Down", "Return")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.3)
        s.shot("generated-date")
        s.check(s.alive(), "the program ended after a date format was picked")
    with step(s, "Illustrations > Page Number on page 1; Edit > Append a Page; another on page 2"):
        s.choose("Illustrations", "ID_ILLUSTRATION_PAGE_NUMBER")
        time.sleep(0.3)
        s.choose("Edit", "ID_APPEND_PAGE")
        s.wait("the second page", lambda l: any("2 / 2" in p for p in (status_panes(l) or [])))
        s.choose("Illustrations", "ID_ILLUSTRATION_PAGE_NUMBER")
        time.sleep(0.5)
        s.shot("generated-page-numbers")
        s.check(s.alive(), "the program ended after the page numbers")
    with step(s, "Illustrations > User Information; its toolbar opens \"Personal information\", a name typed in"):
        s.choose("Illustrations", "ID_ILLUSTRATION_USER_INFORMATION")
        time.sleep(0.5)
        # Background colour, three alignments, then "Personal information".
        x, y = bar_button(4, 2)
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        d = dialog_titled(s, before, "Personal information")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_PERSONAL_NAME"), name)
        type_into(s, d, dialog_control(s, d, "IDC_PERSONAL_COMPANY"), "Analytical Engines")
        s.shot("generated-personal-dialog")
        close_dialog(s, d)
        s.wait("the typed name in the frame",
               lambda l: any(name in plain(e.get("text", "")) for e in find(l.window(regex=MAIN), id=1001)))
        time.sleep(0.3)
        s.shot("generated-user-information")
    with step(s, "File > Print to a PDF file: pdftotext reads each page's number, the legend, the date and the name"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT")
        dialog = new_top_level(s, before, "the print dialog")
        s.activate(dialog)
        for turn in range(3):
            edits = name_fields(dialog, pdf_only=turn == 0)
            if edits:
                type_into(s, dialog, edits[0], pdf)
            s.activate(dialog)
            s.key("Return")
            s.wait_gone("the print dialog", lambda l: any(w["xid"] == dialog["xid"] for w in l.windows()))
            nxt = [w for w in s.listing().windows() if w["xid"] not in before]
            if not nxt:
                break
            dialog = nxt[0]
        s.wait(f"the PDF {pdf}", lambda l: os.path.exists(pdf) and os.path.getsize(pdf) > 0, timeout=20)

        def page_text(n):
            done = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"], capture_output=True, text=True,
                                  timeout=30)
            s.check(done.returncode == 0, f"pdftotext cannot read page {n}: {done.stderr.strip()}")
            return done.stdout
        first, second = page_text(1), page_text(2)
        s.check("Page 1" in first and "Page 2" not in first, f"page 1 reads {first.strip()!r}")
        s.check("Page 2" in second and "Page 1" not in second, f"page 2 reads {second.strip()!r}")
        both = first + second
        s.check("Pseudo-colour image" in both, f"no legend in {both.strip()!r}")
        s.check(name in both, f"no typed name in {both.strip()!r}")
        today = time.localtime()
        s.check(str(today.tm_year) in both or time.strftime("%y", today) in both, f"no date of today in {both.strip()!r}")


def scale_position_password(s):
    """A profile's frame selected, Reserves > "Set Vertical Scale...", "Imposed scale" with a top
    typed and OK: the frame is drawn to the new scale. Reserves > "Reserve Properties..." with a width
    under the minimum answered Yes shows the corrected width; Apply moves the frame. The document locked with "AbC" unlocks with
    "abc"."""
    open_surface(s, "waves", nx=501, ny=1, height=lambda i, j: math.sin(i / 40.0))

    def page_pixels():
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        w, h, px = root_pixels(s)
        return b"".join(px[3 * (y * w + r["x"]):3 * (y * w + r["x"] + r["w"])] for y in range(r["y"], r["y"] + r["h"]))

    with step(s, "Reserves > Set Vertical Scale... on the selected frame, Imposed scale, a top, OK"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Edit", "ID_EDIT_SELECT_ALL")
        time.sleep(0.5)
        before_pixels = page_pixels()
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Reserves", "ID_SET_VERTICAL_SCALE")
        d = dialog_titled(s, before, "Vertical scale settings")
        s.activate(d)
        s.click(dialog_control(s, d, "IDC_ZAX_IMPOSED"), at_text=True)
        top = dialog_control(s, d, "IDC_ZAX_MAX")
        type_into(s, d, top, "4")
        s.key("Tab")
        time.sleep(0.5)
        s.shot("vertical-scale-imposed")
        close_dialog(s, d)
        s.wait_gone("the vertical scale dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        time.sleep(0.8)
        s.shot("vertical-scale-applied")
        s.check(page_pixels() != before_pixels, "the frame looks the same after the new vertical scale")

    with step(s, "Reserves > Reserve Properties..., a width under the minimum answered Yes, Apply moves the frame"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Edit", "ID_EDIT_SELECT_ALL")
        time.sleep(0.5)
        before_pixels = page_pixels()
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Reserves", "ID_RESERVE_PROPERTIES")
        d = dialog_titled(s, before, "Position and Size")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_POSITION_WIDTH"), "5")
        seen = {w["xid"] for w in s.listing().windows()}
        s.key("Tab")
        box = s.wait("the size message", lambda l: next((w for w in l.windows() if w["xid"] not in seen and
                                                          plain(w.get("title", "")) == "Quorlands"), None))
        text = " ".join(e.get("text", "") for e in box["inside"])
        s.check("under the minima" in text, f"the message says {text!r}")
        s.shot("position-size-message")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the size message", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        width = s.wait("the corrected width", lambda l: (lambda e: e if e and e.get("text") not in ("5", "", None)
                                                         else None)(dialog_control(s, d, "IDC_POSITION_WIDTH")))
        s.check(int(width["text"]) > 5, f"the width shows {width['text']!r}")
        s.click(dialog_control(s, d, "IDC_POSITION_APPLY"))
        time.sleep(0.8)
        s.shot("position-applied")
        s.check(page_pixels() != before_pixels, "Apply left the frame as it was")
        close_dialog(s, d)
        s.wait_gone("the position dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))

    def lock_item():
        s.open_menu("Edit")
        item = s.wait("the lock item", lambda l: l.item(id=IDS["ID_ALLOW_EDITING"]))
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        return plain(item["text"])

    def password_dialog(fields, shot):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Edit", "ID_ALLOW_EDITING")
        d = dialog_titled(s, before, "Please enter the password :")
        s.activate(d)
        for name, text in fields:
            s.click(dialog_control(s, d, name))
            s.type(text)
        time.sleep(0.3)
        s.shot(shot)
        close_dialog(s, d)
        s.wait_gone("the password dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))

    with step(s, "Edit > Lock the document... with \"AbC\" typed twice locks it"):
        s.activate(s.listing().window(regex=MAIN))
        password_dialog([("IDC_PASSWORD_NEW", "AbC"), ("IDC_PASSWORD_CONFIRM", "AbC")], "password-lock")
        s.check(lock_item().startswith("Unlock the document"), "the document is not locked")
    with step(s, "Edit > Unlock the document... with \"abc\" unlocks it"):
        password_dialog([("IDC_PASSWORD_TYPED", "abc")], "password-unlock")
        s.check(lock_item().startswith("Lock the document"), "the document is still locked")
def red_box(s, area):
    """The bounding box (x0, y0, x1, y1) of the pure red pixels of the screen area, or None."""
    w, h, px = root_pixels(s)
    x0, y0, aw, ah = area
    xs, ys = [], []
    for y in range(max(y0, 0), min(y0 + ah, h)):
        for x in range(max(x0, 0), min(x0 + aw, w)):
            i = 3 * (y * w + x)
            if px[i] > 220 and px[i + 1] < 40 and px[i + 2] < 40:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def changed_box(s, area, before, to=None):
    """The bounding box (x0, y0, x1, y1) of the screen area's pixels that differ from the earlier
    root picture (and, with to, now have that colour), or None."""
    w, h, px = root_pixels(s)
    x0, y0, aw, ah = area
    xs, ys = [], []
    for y in range(max(y0, 0), min(y0 + ah, h)):
        row = 3 * y * w
        if px[row + 3 * x0:row + 3 * (x0 + aw)] == before[row + 3 * x0:row + 3 * (x0 + aw)]:
            continue
        for x in range(max(x0, 0), min(x0 + aw, w)):
            i = row + 3 * x
            if px[i:i + 3] != before[i:i + 3] and (to is None or px[i:i + 3] == to):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def red_pixels(s, area):
    """How many pure red pixels (the illustrations' default colour) the screen area holds."""
    w, h, px = root_pixels(s)
    x0, y0, aw, ah = area
    n = 0
    for y in range(max(y0, 0), min(y0 + ah, h)):
        for x in range(max(x0, 0), min(x0 + aw, w)):
            i = 3 * (y * w + x)
            if px[i] > 220 and px[i + 1] < 40 and px[i + 2] < 40:
                n += 1
    return n


def colour_pixels(s, area, rgb):
    """How many pixels of the screen area have the colour (within a few levels)."""
    w, h, px = root_pixels(s)
    x0, y0, aw, ah = area
    n = 0
    for y in range(max(y0, 0), min(y0 + ah, h), 2):
        for x in range(max(x0, 0), min(x0 + aw, w), 2):
            i = 3 * (y * w + x)
            if abs(px[i] - rgb[0]) < 8 and abs(px[i + 1] - rgb[1]) < 8 and abs(px[i + 2] - rgb[2]) < 8:
                n += 1
    return n


def write_plain_bitmap(path, rgb, w=60, h=40):
    """A 24-bit bitmap file of one colour."""
    stride = (w * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * w + b"\0" * (stride - w * 3)
    head = b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + row * h)


def write_plain_png(path, rgb, w=50, h=30):
    """A PNG file of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = (b"\0" + bytes(rgb) * w) * h
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def arrows_circles_pictures(s):
    """The drawn illustrations: Illustrations > Arrow draws a red arrow on the page and a head shape is
    picked from the popup of its toolbar's head button; Illustrations > Circle rings the page in red.
    Illustrations > Picture > From a file... on a blue BMP and a green PNG the scenario writes; Edit > Copy
    of the PNG's frame, then Edit > Paste as a Bitmap image and Picture > From clipboard each show the
    green again; File > Export the Reserve Image... writes it to a file. Saved, closed and reopened, then printed to a PDF file: the page holds red."""
    pdf = os.path.join(s.folders["docs"], "drawn.pdf")
    open_surface(s, "drawn")

    def view_area():
        r = page_view_of(s.listing().window(regex=MAIN))["rect"]
        return r["x"], r["y"], r["w"], r["h"]

    def bar_button(n_buttons, n_separators):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * n_buttons + 8 * n_separators + 11, bar["y"] + bar["h"] // 2

    def picture_command(command):
        s.open_menu("Illustrations")
        s.click(s.wait("the picture submenu's item", lambda l: l.item(regex="^Picture")))
        item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
        s.check(item["enabled"], f"Illustrations > Picture > {plain(item['text'])!r} is greyed")
        s.click(item)

    with step(s, "Illustrations > Arrow draws a red arrow and shows the arrow's toolbar"):
        s.activate(s.listing().window(regex=MAIN))
        before = red_pixels(s, view_area())
        s.choose("Illustrations", "ID_ILLUSTRATION_ARROW")
        s.wait("more red on the page", lambda l: red_pixels(s, view_area()) > before + 30)
        # A click on the arrow's head, clear of the image frame, makes it the active frame.
        box = red_box(s, view_area())
        s.check(box is not None, "no red on the page")
        x, y = box[2] - 6, (box[1] + box[3]) // 2
        for _ in range(2):
            s.xdo("mousemove", str(x), str(y))
            s.xdo("click", "1")
            time.sleep(0.5)
        s.wait("the study toolbar", study_bar)
        time.sleep(0.3)
        s.shot("drawn-arrow")
    with step(s, "The head button of the arrow's toolbar drops the three heads; the filled one is picked"):
        # Colour, separator, thickness, separator, then the head button.
        x, y = bar_button(2, 2)
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        s.wait("the heads popup", lambda l: l.popups())
        time.sleep(0.3)
        s.shot("drawn-arrow-heads")
        s.key("Down", "Down", "Down", "Return")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.3)
        s.shot("drawn-arrow-filled")
        s.check(s.alive(), "the program ended after a head was picked")
    with step(s, "Illustrations > Circle rings the page in red"):
        before = red_pixels(s, view_area())
        s.choose("Illustrations", "ID_ILLUSTRATION_CIRCLE")
        s.wait("more red on the page", lambda l: red_pixels(s, view_area()) > before + 30)
        time.sleep(0.3)
        s.shot("drawn-circle")
    blue, green = (0, 0, 255), (0, 255, 0)
    bmp, png = os.path.join(s.folders["docs"], "blue.bmp"), os.path.join(s.folders["docs"], "green.png")
    write_plain_bitmap(bmp, blue)
    write_plain_png(png, green)
    for path, colour, what in ((bmp, blue, "BMP"), (png, green, "PNG")):
        with step(s, f"Illustrations > Picture > From a file... on a {what} puts it on the page"):
            before = colour_pixels(s, view_area(), colour)
            through_file_dialog(s, lambda: picture_command("ID_ILLUSTRATION_PICTURE_FILE"), "Images", path)
            s.wait(f"the {what} on the page", lambda l: colour_pixels(s, view_area(), colour) > before + 100)
            time.sleep(0.3)
            s.shot(f"drawn-picture-{what.lower()}")
    with step(s, "Edit > Copy of the PNG's frame, then Edit > Paste as a Bitmap image shows it again"):
        before = colour_pixels(s, view_area(), green)
        s.choose("Edit", "ID_EDIT_COPY")
        time.sleep(0.5)
        s.choose("Edit", "ID_PASTE_AS_BITMAP")
        s.wait("more green on the page", lambda l: colour_pixels(s, view_area(), green) > before + 100)
        time.sleep(0.3)
        s.shot("drawn-paste-as-bitmap")
    with step(s, "Illustrations > Picture > From clipboard pastes it once more"):
        before = colour_pixels(s, view_area(), green)
        picture_command("ID_ILLUSTRATION_PICTURE_CLIPBOARD")
        s.wait("more green on the page", lambda l: colour_pixels(s, view_area(), green) > before + 100)
        time.sleep(0.3)
        s.shot("drawn-picture-clipboard")
    with step(s, "Illustrations > Picture > Empty, then the bitmap toolbar's Change and Keep height buttons load and fit the BMP"):
        before = colour_pixels(s, view_area(), blue)
        _, _, shown = root_pixels(s)
        picture_command("ID_ILLUSTRATION_PICTURE_EMPTY")
        # The new frame's black outline and cross: the frame selected before loses its handles at the
        # same time, and a box around both would put the click on the old frame.
        box = s.wait("the empty picture's outline on the page",
                     lambda l: changed_box(s, view_area(), shown, to=b"\x00\x00\x00"))
        s.shot("drawn-picture-empty")
        # A click inside the new frame makes it the active frame, with the bitmap toolbar.
        x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        for _ in range(2):
            s.xdo("mousemove", str(x), str(y))
            s.xdo("click", "1")
            time.sleep(0.5)

        def change():
            x, y = bar_button(0, 0)
            s.xdo("mousemove", str(x), str(y))
            s.xdo("click", "1")
        through_file_dialog(s, change, "Images", bmp)
        s.wait("more blue on the page", lambda l: colour_pixels(s, view_area(), blue) > before + 100)
        loaded = colour_pixels(s, view_area(), blue)
        x, y = bar_button(2, 2)
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        s.wait("the picture fitted to its proportions", lambda l: colour_pixels(s, view_area(), blue) != loaded)
        time.sleep(0.3)
        s.shot("drawn-picture-changed")
    with step(s, "File > Export the Reserve Image... writes the selected picture frame to a file"):
        exported = os.path.join(s.folders["docs"], "exported.jpg")
        type_file_name(s, exported, "File", "ID_EXPORT_RESERVE_IMAGE")
        s.wait(f"the file {exported}", lambda l: os.path.exists(exported) and os.path.getsize(exported) > 100)
    with step(s, "File > Save As, closed and opened again: the arrow, the circle and the pictures come back"):
        doc = os.path.join(s.folders["docs"], "drawn.qrl")
        green_before = colour_pixels(s, view_area(), green)
        type_file_name(s, doc, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {doc}", lambda l: os.path.exists(doc))
        close_document(s)
        type_file_name(s, doc, "File", "ID_FILE_OPEN")
        title_is(s, r"^drawn(\.qrl)?" + MAIN, "the reopened document's title")
        s.wait("the red drawings again", lambda l: red_pixels(s, view_area()) > 100)
        s.wait("the pictures again", lambda l: colour_pixels(s, view_area(), green) > green_before // 2)
        s.check(colour_pixels(s, view_area(), blue) > 100, "the BMP's picture is missing after reopening")
        time.sleep(0.3)
        s.shot("drawn-reopened")
    with step(s, "File > Print to a PDF file: the printed page holds the red drawings"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT")
        dialog = new_top_level(s, before, "the print dialog")
        s.activate(dialog)
        for turn in range(3):
            edits = name_fields(dialog, pdf_only=turn == 0)
            if edits:
                type_into(s, dialog, edits[0], pdf)
            s.activate(dialog)
            s.key("Return")
            s.wait_gone("the print dialog", lambda l: any(w["xid"] == dialog["xid"] for w in l.windows()))
            nxt = [w for w in s.listing().windows() if w["xid"] not in before]
            if not nxt:
                break
            dialog = nxt[0]
        s.wait(f"the PDF {pdf}", lambda l: os.path.exists(pdf) and os.path.getsize(pdf) > 0, timeout=20)
        ppm = os.path.join(s.dir, "drawn-page")
        done = subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "50", pdf, ppm], capture_output=True,
                              timeout=60)
        s.check(done.returncode == 0, f"pdftoppm cannot read the PDF: {done.stderr!r}")
        pages = [f for f in os.listdir(s.dir) if f.startswith("drawn-page")]
        s.check(bool(pages), "no page picture of the PDF")
        with open(os.path.join(s.dir, pages[0]), "rb") as f:
            data = f.read()
        # A binary PPM: three header lines, then RGB.
        body = data.split(b"\n", 3)[3]
        red = sum(1 for i in range(0, len(body) - 2, 3) if body[i] > 200 and body[i + 1] < 60 and body[i + 2] < 60)
        s.check(red > 20, f"the printed page holds {red} red pixels")


def _page_pixels(s, r):
    """The bytes of the page view's rectangle r on the screen, row by row."""
    w, h, data = root_pixels(s)
    x0, y0 = max(r["x"], 0), max(r["y"], 0)
    x1, y1 = min(r["x"] + r["w"], w), min(r["y"] + r["h"], h)
    return b"".join(data[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))


# Keys that reach the bearing frame's curve-colour popup in its context menu (items before it, separators
# skipped) and a colour in it; the second button of the motifs study bar (graph background colour).
BEARING_CURVE_COLOUR_DOWNS = 6
COLOUR_PICK_DOWNS = 10
MOTIFS_GRAPH_COLOUR_BUTTON = 1


def frame_popups(s):
    """A profile opened with a bearing-ratio frame and a motifs frame: a colour picked in a popup of the
    bearing frame's context menu recolours its curve; a colour picked from the motifs frame's study-bar
    drop-down recolours its graph; Operators > Zoom shows the zoom's tool bar while its dialog is open,
    and the active frame's toolbar comes back after."""
    def height(i, j):
        t = (i % 100) / 100.0
        return (4 * t - 1 if t < 0.5 else 3 - 4 * t) + 10.0 * math.sin(2 * math.pi * i / 1000)
    open_surface(s, "popups", nx=4001, ny=1, height=height)
    study_frame(s, "ID_STUDIES_ABBOTT", "the bearing ratio curve", shot="popups-bearing-frame")
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    with step(s, "a colour picked in the bearing frame's context-menu popup recolours its curve"):
        s.activate(main)
        s.xdo("mousemove", str(r["x"] + 300), str(r["y"] + 330))
        s.xdo("click", "1")
        time.sleep(0.5)
        before = _page_pixels(s, r)
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        s.key(*(["Down"] * BEARING_CURVE_COLOUR_DOWNS))
        s.key("Right")
        time.sleep(0.3)
        s.key(*(["Down"] * COLOUR_PICK_DOWNS))
        time.sleep(0.3)
        s.shot("popups-bearing-colour-menu")
        s.key("Return")
        time.sleep(0.8)
        s.shot("popups-bearing-recoloured")
        s.check(s.alive(), "the program ended after the pick")
        s.check(_page_pixels(s, r) != before, "the frame looks the same after the colour pick")
    study_frame(s, "ID_STUDIES_RW_MOTIFS", "R && W Motifs", shot="popups-motifs-frame")
    with step(s, "a colour picked from the motifs frame's study-bar drop-down recolours its graph"):
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        s.xdo("mousemove", str(r["x"] + 300), str(r["y"] + 330 + 390))
        s.xdo("click", "1")
        time.sleep(0.5)
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        before = _page_pixels(s, r)
        x = bar["x"] + 6 + 7 + 23 * MOTIFS_GRAPH_COLOUR_BUTTON + 11
        s.xdo("mousemove", str(x), str(bar["y"] + bar["h"] // 2))
        s.xdo("click", "1")
        s.wait("the colour drop-down", lambda l: l.popups())
        s.key(*(["Down"] * COLOUR_PICK_DOWNS))
        time.sleep(0.3)
        s.shot("popups-motifs-colour-dropdown")
        s.key("Return")
        time.sleep(0.8)
        s.shot("popups-motifs-recoloured")
        s.check(s.alive(), "the program ended after the pick")
        s.check(_page_pixels(s, r) != before, "the frame looks the same after the colour pick")
    with step(s, "Operators > Zoom shows the zoom's tool bar while its dialog is open, and hides it after"):
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        s.xdo("mousemove", str(r["x"] + 600), str(r["y"] + 60))
        windows = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_ZOOM")
        d = s.wait("the zoom dialog", lambda l: next((w for w in l.windows() if w["xid"] not in windows and
                                                      plain(w.get("title", "")).startswith("Operator")), None))
        bar = s.wait("the zoom's tool bar", study_bar)[0]["rect"]
        s.check(bar["w"] < 150, f"the study bar is {bar['w']} wide: not the zoom's two buttons")
        s.shot("popups-zoom-toolbar")
        s.activate(d)
        s.key("Escape")
        s.wait_gone("the zoom dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        # the active frame's own toolbar comes back in its place, or none
        s.wait("the zoom's tool bar to go", lambda l: not study_bar(l) or study_bar(l)[0]["rect"]["w"] >= 150)
        s.shot("popups-after-zoom")
        s.check(s.alive(), "the program ended after the zoom dialog")


def identity_and_comment(s):
    """A surface file opened; Ctrl+I puts its identity card on the page; the card's "Parameter list"
    button opens the list of its lines, a click on a line's box hides it; Illustrations > About the
    Measurement, a comment typed in place; File > Save the Studiable... to a new file; that file
    opened and its own comment frame made: it shows the typed comment."""
    comment = "Lapped and cleaned"
    saved = os.path.join(s.folders["docs"], "identity-out.vlk")
    open_surface(s, "identity")

    def editor_texts(l):
        main = l.window(regex=MAIN)
        # The whole text: tabs separate the card's fields.
        return [e.get("text", "").replace("\r", "\n") for e in find(main, id=1001)] if main else []

    def card_text(l):
        return next((t for t in editor_texts(l) if t.startswith("Identity card")), None)

    with step(s, "Ctrl+I puts the identity card of the surface on the page"):
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+i")
        s.wait("the card's lines", lambda l: (card_text(l) or "").find("Axis: X") >= 0)
        time.sleep(0.3)
        s.shot("identity-card")
    with step(s, "the card's Parameter list button; a click on a line's box hides that line"):
        lines_before = card_text(s.listing()).count("\n")
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        # Ten text buttons and five separators, then "Parameter list" (the study bar's layout).
        x, y = bar["x"] + 6 + 7 + 23 * 10 + 8 * 5 + 11, bar["y"] + bar["h"] // 2
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "1")
        d = dialog_titled(s, before, "Selection of the displayed results")
        s.activate(d)
        box = dialog_control(s, d, "IDC_PSTYLE_LIST")["rect"]
        # The second line's check box: left in the list, one row down.
        s.xdo("mousemove", str(box["x"] + 10), str(box["y"] + 27))
        s.xdo("click", "1")
        time.sleep(0.3)
        s.shot("identity-parameter-list")
        close_dialog(s, d)
        s.wait("a line fewer on the card", lambda l: card_text(l) is not None and card_text(l).count("\n") < lines_before)
        time.sleep(0.3)
        s.shot("identity-card-line-hidden")
    with step(s, "Illustrations > About the Measurement; a comment typed in place"):
        s.choose("Illustrations", "ID_ILLUSTRATION_COMMENT")
        s.wait("the comment frame", lambda l: any(t.startswith("No comment for") for t in editor_texts(l)))
        time.sleep(0.3)
        s.key("ctrl+a")
        s.type(comment)
        s.wait("the typed comment", lambda l: comment in editor_texts(l))
        s.shot("comment-typed")
    with step(s, "File > Save the Studiable... to a new file"):
        through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "VLK - Quorlands Surfaces", saved)
        s.wait(f"the file {saved}", lambda l: os.path.exists(saved) and os.path.getsize(saved) > 0)
    with step(s, "the saved file opened: its comment frame shows the typed comment"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_OPEN_STUDIABLE")
        d, _ = file_dialog(s, before)
        choose_file_type(s, d, "VLK - Quorlands Surfaces")
        type_into(s, d, current_name_field(s, d), saved)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a second row in the bank", lambda l: len(bank_rows(s)) >= 2)
        s.choose("Illustrations", "ID_ILLUSTRATION_COMMENT")
        # The new frame is the one being edited (the listing shows visible editors only); the header
        # says its text came from the opened file.
        s.wait("the opened file's comment frame",
               lambda l: any(t.startswith("Comments extracted from the studiable:") and comment in t
                             for t in editor_texts(l)))
        time.sleep(0.3)
        s.shot("comment-reopened")


def tolerance_limits(s):
    """A grooved profile (one row) with Studies > Step Height Measurement, then Illustrations > Tolerance
    Limits: a result of the study picked in "Interval checking on a numerical result" with two limits
    and the light, OK, the frame with its light on the page. A "/DEBUG" run adds "[debug] Table of
    results" for that study."""

    def groove_with_study(s, *args):
        start_to_main(s, *args)
        open_surface_file(s, "groove", nx=400, ny=1, height=lambda i, j: -1.0 if 180 <= i < 220 else 0.0)
        study_frame(s, "ID_STUDIES_STEP_HEIGHT", "Step Height Measurement", shot="tolerance-step-height",
                    alive=False)

    def pick_in_tree(s, d, tree_name, downs):
        """Keys walk the tree from its top: the profile's own frame, the study's title, then its
        values (maximum depth, mean depth, width)."""
        tree = dialog_control(s, d, tree_name, enabled=False)
        r = tree["rect"]
        s.xdo("mousemove", str(r["x"] + 8), str(r["y"] + r["h"] - 6))
        s.xdo("click", "1")
        time.sleep(0.3)
        s.key("Home")
        for _ in range(downs):
            s.key("Down")
        time.sleep(0.3)

    def tracking(s):
        groove_with_study(s)
        with step(s, "Illustrations > Tolerance Limits opens the interval dialog at once"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Illustrations", "ID_ILLUSTRATION_TOLERANCE_LIMITS")
            d = dialog_titled(s, before, "Interval checking on a numerical result")
            s.activate(d)
        with step(s, "the mean depth of the study picked, two limits and the light set, OK"):
            pick_in_tree(s, d, "IDC_INTERVAL_RESULTS", 3)
            s.click(dialog_control(s, d, "IDC_INTERVAL_LOWER_SET"))
            s.click(dialog_control(s, d, "IDC_INTERVAL_UPPER_SET"))
            type_into(s, d, dialog_control(s, d, "IDC_INTERVAL_LOWER_EDIT"), "0.5")
            type_into(s, d, dialog_control(s, d, "IDC_INTERVAL_UPPER_EDIT"), "1.5")
            # on the check box itself, left of its text
            box = dialog_control(s, d, "IDC_INTERVAL_TRAFFIC_LIGHTS")["rect"]
            s.xdo("mousemove", str(box["x"] + 7), str(box["y"] + box["h"] // 2))
            s.xdo("click", "1")
            time.sleep(0.3)
            s.shot("tolerance-dialog")
            close_dialog(s, d)
        with step(s, "the tolerance-limits frame shows the result and its light"):
            time.sleep(0.5)
            s.shot("tolerance-frame")
            s.check(s.alive(), "the program ended after the tolerance-limits frame")

    def table(s):
        groove_with_study(s, "/DEBUG")
        with step(s, "/DEBUG: Illustrations > [debug] Table of results opens the table dialog at once"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Illustrations", "ID_ILLUSTRATION_RESULTS_TABLE")
            d = dialog_titled(s, before, "Table of results")
            s.activate(d)
        with step(s, "the step-height study chosen, its results selected, OK: the table on the page"):
            pick_in_tree(s, d, "IDC_SHEET_AVAILABLE", 1)
            time.sleep(0.3)
            s.click(dialog_control(s, d, "IDC_SHEET_SELECT"))
            time.sleep(0.3)
            s.shot("results-table-dialog")
            close_dialog(s, d)
            time.sleep(0.5)
            s.shot("results-table-frame")
            s.check(s.alive(), "the program ended after the table of results")

    separately(s, tracking, table)


def short_profile_rsm(s):
    """The mean element width in the unit its label says: a 0.45 mm profile (X in mm) of a sine of
    wavelength 5 µm, with the parameter list holding RSm at a cut-off of 0.08 mm: Studies > Parameters
    shows RSm 0.005 mm, read back with pdftotext from the page printed to PDF."""
    from .files import print_to_pdf
    os.makedirs(s.folders["registry"], exist_ok=True)
    root = "Software\\Arvelo Quint\\Quorlands v4.1\\Parameters\\2D"
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n"
                f"[{root}]\n\"nbParam\"=dword:00000001\n\"bNewMethod\"=dword:00000001\n\n"
                f"[{root}\\0]\n\"id\"=dword:0000003e\n\"name\"=sz:\"RSm\"\n\"family\"=dword:00000001\n"
                "\"filterType\"=dword:00000002\n\"manageEndEffects\"=dword:00000000\n\"cutoff\"=sz:\"0.08\"\n"
                "\"option1\"=sz:\"0\"\n\"option2\"=sz:\"0\"\n\"option3\"=sz:\"0\"\n\"multi\"=dword:00000001\n"
                "\"typeUnit\"=dword:00000003\n")
    start_to_main(s)
    path = os.path.join(s.folders["docs"], "short-sine.sdf")
    # 901 points 0.5 µm apart: ten points to each 5 µm wave.
    rows = " ".join(f"{math.sin(2 * math.pi * i / 10):.5f}" for i in range(901))
    head = ["aISO-1.0", "ManufacID = Acceptance", "CreateDate = 010120260000", "ModDate = 010120260000",
            "NumPoints = 901", "NumProfiles = 1", "Xscale = 5.0E-7", "Yscale = 1.0E-6", "Zscale = 1.0E-6",
            "Zresolution = 1.0E-9", "Compression = 0", "DataType = 7", "CheckType = 0", "*"]
    with open(path, "w") as f:
        f.write("\n".join(head + [rows, "*", ""]))
    open_studiable_file(s, "short-sine", path)
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="rsm-table", toolbar=False, pause=1.0,
                title="Studies > Parameters puts the RSm table on the page")
    pdf = os.path.join(s.folders["docs"], "rsm.pdf")
    with step(s, "the page printed to PDF reads RSm 0.005 mm"):
        print_to_pdf(s, pdf)
        done = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=30)
        s.check(done.returncode == 0, f"pdftotext cannot read the PDF: {done.stderr.strip()}")
        # The name and its value may come out as separate runs of text, with the profile frame's axis
        # labels (under the table) between them.
        at = done.stdout.find("RSm")
        s.check(at >= 0, f"no RSm in the printed page: {done.stdout.strip()!r}")
        after = " ".join(done.stdout[at:at + 200].split())
        s.check(re.match(r"RSm\b.{0,12}?=\s*0[.,]005\s*mm\b", after) is not None, f"the RSm entry reads {after!r}")
