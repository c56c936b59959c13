"""Studies of profiles and series of profiles: their frames on the page and their menus."""

import math
import os
import subprocess
import time

from harness import IDS, StepFailed, find, plain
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
        subprocess.run(["import", "-window", "root", "-crop", f"{b['w']}x{b['h']}+{b['x']}+{b['y']}", path],
                       env=s.env, capture_output=True, timeout=15)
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
        box = coloured_box(s, (r["x"] + 4, r["y"] + 4, r["w"] - 24, r["h"] - 24))
        if not box:
            raise StepFailed("no picture of the contour on the page")
        s.xdo("mousemove", str((box[0] + box[2]) // 2), str((box[1] + box[3]) // 2))
        s.xdo("click", "1")
        window = s.wait("the contour window", lambda l: find(l.window(regex=MAIN), id=1999))[0]
        bar = s.wait("the drawing toolbar", lambda l: find(l.window(regex=MAIN), text="Contour Drawing Toolbar"))[0]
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
