"""Studies of surfaces and binary images: their frames on the page and their menus."""

import math
import os
import shutil
import subprocess
import time

from harness import IDS, StepFailed, find, plain
from .files import print_to_pdf, rough_first_page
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


def statistics_charts(s):
    """Documents' results files and a populations source (".sts") written, the source picked by
    Statistics > Apply Analysis to another Populations Source..., then Statistics > Control Chart: the
    chart on the page with its own toolbar; from its context menu "Graph Options" takes typed control
    limits (the lower typed as the upper: they swap) and the curve colour popup a colour."""
    start_to_main(s)
    folder = s.folders["docs"]

    def results_file(path, value):
        # UTF-16 with its mark, each line ending with a zero character, as the program writes them
        lines = ["SITE_NAME", "Sa\tSa\t%f\t\u00b5m" % value, "Sq\tSq\t%f\t\u00b5m" % (2 * value + 1.5)]
        with open(path, "wb") as f:
            f.write(b"\xff\xfe" + b"".join((line + "\n").encode("utf-16-le") + b"\0\0" for line in lines))

    groups = [("Lot A", [10.2, 12.1, 11.0, 11.6, 10.8]), ("Lot B", [12.9, 9.4, 11.3])]
    text = "KX_STATISTICS_FILE\n\nGROUP_NUMBERS %d\nGROUP_NEXT_UID %d\nHEADER_END\n" % (len(groups), len(groups) + 1)
    k = 0
    for g, (name, values) in enumerate(groups, 1):
        text += "\nGROUP%d\nGROUP_NAME %s\nGROUP_UID %d\nFILE_LIST_BEGIN\n" % (g, name, g)
        for v in values:
            k += 1
            doc = os.path.join(folder, "lot%d.qrl" % k)
            with open(doc, "w") as f:
                f.write("doc")
            results_file(os.path.join(folder, "lot%d_results.txt" % k), v)
            text += doc + "\n"
        text += "FILE_LIST_END\nGROUP_END\n"
    source = os.path.join(folder, "lots.sts")
    with open(source, "w", encoding="latin-1") as f:
        f.write(text)

    with step(s, "the Statistics popup greys Control Chart while the document has no population"):
        s.open_menu("Statistics")
        item = s.wait("the Control Chart item", lambda l: l.item(id=IDS["ID_STATISTICS_CONTROL_CHART"]))
        s.shot("menu-statistics-before")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(not item["enabled"], "Control Chart is offered without a population")
    with step(s, "Statistics > Apply Analysis to another Populations Source... takes the picked source"):
        type_file_name(s, source, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        time.sleep(0.5)
        s.check(s.alive(), "the program ended after the populations source")
        s.open_menu("Statistics")
        item = s.wait("the Control Chart item", lambda l: l.item(id=IDS["ID_STATISTICS_CONTROL_CHART"]))
        s.shot("menu-statistics")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(item["enabled"], "Control Chart stays greyed with a population")
    with step(s, "Statistics > Control Chart puts the chart on the page with its toolbar"):
        menu_frame(s, "Statistics", "ID_STATISTICS_CONTROL_CHART", "Control Chart", "control-chart")
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
    spot = (r["x"] + 300, r["y"] + 200)
    with step(s, "the context menu's Graph Options takes control limits typed the wrong way round"):
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(spot[0]), str(spot[1]))
        s.xdo("click", "1")
        time.sleep(0.3)
        context_menu_pick(s, spot, ["Up"] * 3, "control-chart-options")
        d = dialog_titled(s, before, "Graph options")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_GRAPH_UCL_EDIT"), "9.8")
        type_into(s, d, dialog_control(s, d, "IDC_GRAPH_LCL_EDIT"), "12.5")
        for box in ("IDC_GRAPH_DRAW_UCL", "IDC_GRAPH_DRAW_MINMAX", "IDC_GRAPH_VARIANCE", "IDC_GRAPH_YIELD"):
            s.click(dialog_control(s, d, box), at_text=True)
        time.sleep(0.3)
        s.shot("control-chart-options-dialog")
        close_dialog(s, d)
        time.sleep(0.5)
        s.shot("control-chart-limits")
        s.check(s.alive(), "the program ended after Graph Options")
    with step(s, "a colour picked in the context menu's curve colour popup redraws the curve"):
        s.xdo("mousemove", str(spot[0]), str(spot[1]))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        s.key("Down", "Down", "Down", "Right")
        s.wait("the colour popup", lambda l: len(l.popups()) >= 2)
        s.key("Right", "Right", "Down")
        time.sleep(0.3)
        s.shot("control-chart-curve-colour-menu")
        s.key("Return")
        time.sleep(0.5)
        s.shot("control-chart-curve-colour")
        s.check(s.alive(), "the program ended after the colour pick")
    box_plot(s)
    histogram_scatter_summary(s)
    s.stop_program()


def box_plot(s):
    """Statistics > Box Plot on the loaded population: its toolbar, "Parameter list" from it with the
    parameter clicked in the dialog, a box colour from the toolbar's popup, and the page printed to a PDF
    that is not blank and names the chart."""
    def bar_button(buttons, separators):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(0.5)

    with step(s, "Statistics > Box Plot puts the chart on the page with its toolbar"):
        s.activate(s.listing().window(regex=MAIN))
        s.open_menu("Statistics")
        item = s.wait("the Box Plot item", lambda l: l.item(id=IDS["ID_STATISTICS_BOX_PLOT"]))
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(item["enabled"], "Box Plot is greyed with a population")
        menu_frame(s, "Statistics", "ID_STATISTICS_BOX_PLOT", "Box Plot", "box-plot")
        # the new frame sits below the control chart; a click makes it the active one, with its toolbar
        main = s.listing().window(regex=MAIN)
        r = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))[0]["rect"]
        click_at((r["x"] + 200, r["y"] + 500))
        s.shot("box-plot")
    with step(s, "the toolbar's Parameter list takes the parameter clicked in the dialog"):
        before = {w["xid"] for w in s.listing().windows()}
        click_at(bar_button(5, 3))
        d = dialog_titled(s, before, "Statistical results")
        s.activate(d)
        names = dialog_control(s, d, "IDC_STAT_NAMES")["rect"]
        click_at((names["x"] + 20, names["y"] + 8))
        s.shot("box-plot-parameter-list")
        close_dialog(s, d)
        time.sleep(0.5)
        s.check(s.alive(), "the program ended after Parameter list")
    with step(s, "a box colour picked from the toolbar's popup redraws the boxes"):
        click_at(bar_button(2, 1))
        popup = s.wait("the colour popup", lambda l: l.popups())[0]["rect"]
        s.shot("box-plot-colour-menu")
        click_at((popup["x"] + popup["w"] * 5 // 16, popup["y"] + popup["h"] * 3 // 8))
        s.wait_gone("the colour popup", lambda l: l.popups(), timeout=5)
        time.sleep(0.5)
        s.shot("box-plot-colour")
        s.check(s.alive(), "the program ended after the colour pick")
    pdf = os.path.join(s.folders["docs"], "box-plot.pdf")
    with step(s, "the page printed to PDF is not blank and names the box plot"):
        print_to_pdf(s, pdf)
        shutil.copy(pdf, os.path.join(s.dir, "box-plot.pdf"))
        done = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=30)
        s.check(done.returncode == 0, f"pdftotext cannot read the PDF: {done.stderr.strip()}")
        s.check('Box Plot of "Sa" for all populations' in done.stdout, f"pdftotext finds {done.stdout.strip()!r}")
        base = os.path.join(s.dir, "box-plot-printed")
        subprocess.run(["pdftoppm", "-r", "30", "-gray", "-f", "1", "-l", "1", pdf, base], timeout=60, capture_output=True)
        pages = [f for f in sorted(os.listdir(s.dir)) if f.startswith("box-plot-printed")]
        s.check(bool(pages), "pdftoppm made no page")
        if pages:
            # a binary grey map: "P5", width, height, maximum, then one byte a pixel
            raw = open(os.path.join(s.dir, pages[0]), "rb").read()
            fields = raw.split(maxsplit=4)
            pixels = fields[4] if len(fields) == 5 else b""
            dark = sum(1 for b in pixels if b < 128)
            s.check(dark > 200, f"the printed page is blank ({dark} dark pixels)")


def histogram_scatter_summary(s):
    """Statistics > Histogram: "Bars settings" from its context menu (five bars from 0); Statistics >
    Scatter Plot: "Parameter list" from its toolbar with a second parameter picked on the vertical
    axis's tab; Statistics > Statistical Summary."""
    def bar_button(buttons, separators):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at, button="1"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", button)
        time.sleep(0.5)

    def middle_of_colour(rgb, what, step=2, thin=False):
        """The middle of the pixels of one colour on the page (the histogram's bars); with thin, only
        rows with a few of them (a slanting line, not the control chart's level ones)."""
        view = page_view_of(s.listing().window(regex=MAIN))["rect"]
        w, _, px = root_pixels(s)
        points = []
        for y in range(view["y"], view["y"] + view["h"], step):
            row = [x for x in range(view["x"], view["x"] + view["w"], step) if tuple(px[3 * (y * w + x):3 * (y * w + x) + 3]) == rgb]
            if not thin or len(row) <= 3:
                points += [(x, y) for x in row]
        if len(points) < (10 if thin else 100):
            raise StepFailed(f"no {what} on the page")
        points.sort(key=lambda p: p[1])
        return points[len(points) // 2]

    with step(s, "Statistics > Histogram puts the histogram on the page with its toolbar"):
        menu_frame(s, "Statistics", "ID_STATISTICS_HISTOGRAM", "Histogram", "histogram")
    with step(s, "the histogram's context menu opens Bars settings, which takes five bars from 0"):
        at = middle_of_colour((0, 0, 255), "histogram bars")
        click_at(at)
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("click", "3")
        item = s.wait("the Bars settings item", lambda l: l.item(id=IDS["ID_ABBOTT_BARS_SETTINGS"]))
        time.sleep(0.3)
        s.shot("histogram-context-menu")
        s.click(item)
        d = dialog_titled(s, before, "Bars settings")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_BAR_START"), "0")
        type_into(s, d, dialog_control(s, d, "IDC_BAR_NUMBER"), "5")
        time.sleep(0.3)
        s.shot("histogram-bars-settings")
        close_dialog(s, d)
        time.sleep(0.5)
        s.shot("histogram-five-bars")
        s.check(s.alive(), "the program ended after Bars settings")
    with step(s, "Statistics > Scatter Plot puts the scatter plot on the page with its toolbar"):
        menu_frame(s, "Statistics", "ID_STATISTICS_SCATTER_PLOT", "Scatter Plot", "scatter-plot")
    with step(s, "the scatter plot's Parameter list takes a second parameter on the vertical axis"):
        # a click on its regression line makes it the active frame, with its own toolbar
        click_at(middle_of_colour((255, 0, 0), "regression line", step=1, thin=True))
        s.shot("scatter-plot-active")
        before = {w["xid"] for w in s.listing().windows()}
        click_at(bar_button(6, 4))
        d = dialog_titled(s, before, "Statistical results")
        s.activate(d)
        tabs = dialog_control(s, d, "IDC_STAT_TABS")["rect"]
        click_at((tabs["x"] + 130, tabs["y"] + 10))
        names = dialog_control(s, d, "IDC_STAT_NAMES")["rect"]
        click_at((names["x"] + 20, names["y"] + 21))
        s.shot("scatter-plot-parameter-list")
        close_dialog(s, d)
        time.sleep(0.5)
        s.shot("scatter-plot-second-parameter")
        s.check(s.alive(), "the program ended after Parameter list")
    with step(s, "Statistics > Statistical Summary puts the table on the page"):
        menu_frame(s, "Statistics", "ID_STATISTICS_SUMMARY", "Statistical Summary", "statistical-summary")


def spectra(s):
    """A surface of crossed waves opened, then Studies > Frequency Spectrum: the linear scale from its
    toolbar, the cross-hair dragged onto a peak of the spectrum, "Logarithm scale" from its context
    menu; a sine profile (a one-row file) opened, its spectrum, Right on the cursor line, zoom x4 from
    the toolbar's zoom button and "Spectrum Export..." from the context menu writing the file."""
    n, kx, ky = 64, 8, 4
    open_surface(s, "crossed", nx=n, ny=n,
                 height=lambda i, j: math.cos(2 * math.pi * (kx * i / n - ky * j / n)))
    page = lambda: page_view_of(s.listing().window(regex=MAIN))["rect"]  # noqa: E731

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at, button="1"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", button)
        time.sleep(0.5)

    def context_item(at, command, shot):
        """The frame's context menu opened at a point and the command's item clicked."""
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "3")
        item = s.wait(f"the context menu's item {command}", lambda l: l.item(id=IDS[command]))
        time.sleep(0.3)
        s.shot(shot)
        s.click(item)
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.5)

    def image_square(area):
        """The spectrum image in the screen area (x, y, w, h): the longest run of black pixels of a row
        gives its sides, the run down its middle column its top and bottom."""
        w, h, px = root_pixels(s)

        def dark(x, y):
            i = 3 * (y * w + x)
            return px[i] < 40 and px[i + 1] < 40 and px[i + 2] < 40
        x0, y0, aw, ah = area
        best = (0, 0, 0, 0)
        for y in range(max(y0, 0), min(y0 + ah, h)):
            x = max(x0, 0)
            while x < min(x0 + aw, w):
                if dark(x, y):
                    start = x
                    while x < min(x0 + aw, w) and dark(x, y):
                        x += 1
                    if x - start > best[2]:
                        best = (start, y, x - start, 0)
                x += 1
        if best[2] < 50:
            raise StepFailed("no spectrum image on the page")
        left, _, width, _ = best
        mid = left + width // 4
        ys = [y for y in range(max(y0, 0), min(y0 + ah, h)) if dark(mid, y)]
        return left, min(ys), width, max(ys) - min(ys) + 1

    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="spectrum-surface-frame",
                title="Studies > Frequency Spectrum puts the surface's spectrum on the page", toolbar=False,
                pause=1.0)
    r = page()
    frame_at = (r["x"] + 600, r["y"] + 170)
    with step(s, "a click in the spectrum activates the frame and shows its study toolbar"):
        click_at(frame_at)
        s.wait("the study toolbar", study_bar)
        s.shot("spectrum-surface-active")
    with step(s, "the toolbar's Linear scale button shows the linear amplitude"):
        click_at(bar_button(3, 3))
        s.shot("spectrum-surface-linear")
        s.check(s.alive(), "the program ended after the linear scale")
    with step(s, "the cross-hair dragged from the centre onto a peak of the spectrum"):
        x, y, w, h = image_square((r["x"] + 400, r["y"], r["w"] - 400, r["h"]))
        start = (x + w // 2, y + h // 2)
        peak = (x + int((n // 2 + kx + 0.5) * w / n), y + int((n // 2 - ky + 0.5) * h / n))
        s.xdo("mousemove", str(start[0]), str(start[1]))
        s.xdo("mousedown", "1")
        for k in range(1, 5):
            s.xdo("mousemove", str(start[0] + (peak[0] - start[0]) * k // 4),
                  str(start[1] + (peak[1] - start[1]) * k // 4))
            time.sleep(0.1)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        s.shot("spectrum-surface-on-peak")
        s.check(s.alive(), "the program ended after the drag")
    with step(s, "the context menu's Logarithm scale shows the spectrum in decibels"):
        context_item(frame_at, "ID_SPECTRUM_LOG", "spectrum-surface-menu")
        s.shot("spectrum-surface-db")
        s.check(s.alive(), "the program ended after the logarithm scale")

    nx, line = 1000, 37
    open_surface_file(s, "sine", nx, 1, lambda i, j: math.sin(2 * math.pi * line * i / nx))
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="spectrum-profile-frame",
                title="Studies > Frequency Spectrum puts the profile's spectrum on the page", toolbar=False,
                pause=1.0)

    def graph_box():
        """The profile spectrum's graph, the lowest frame of the page: the longest dark row in the lower
        half of the page view gives its sides, its left edge its top and bottom."""
        r = page()
        w, h, px = root_pixels(s)

        def dark(x, y):
            i = 3 * (y * w + x)
            return px[i] < 60 and px[i + 1] < 60 and px[i + 2] < 60
        best = (0, 0, 0)
        for y in range(r["y"] + r["h"] // 2, min(r["y"] + r["h"], h)):
            x = r["x"]
            while x < min(r["x"] + r["w"], w):
                if dark(x, y):
                    start = x
                    while x < w and dark(x, y):
                        x += 1
                    if x - start > best[2]:
                        best = (start, y, x - start)
                x += 1
        left, y0, width = best
        if width < 200:
            raise StepFailed("no spectrum graph in the lower half of the page")
        ys = [y for y in range(r["y"] + r["h"] // 2, min(r["y"] + r["h"], h)) if dark(left, y)]
        return left, min(ys), width, max(ys) - min(ys)

    with step(s, "a click in the spectrum's graph activates the frame and shows its study toolbar"):
        gx, gy, gw, gh = graph_box()
        inside = (gx + gw * 3 // 4, gy + gh // 2)
        click_at(inside)
        s.wait("the study toolbar", study_bar)
        s.shot("spectrum-profile-active")
    with step(s, "Right moves the cursor line one spectral line to the right"):
        s.key("Right")
        time.sleep(0.5)
        s.shot("spectrum-profile-right")
        s.check(s.alive(), "the program ended after Right")
    with step(s, "the toolbar's zoom button drops its menu; x4 zooms on the low frequencies"):
        click_at(bar_button(9, 5))
        popup = s.wait("the zoom menu", lambda l: l.popups())[0]["rect"]
        s.shot("spectrum-profile-zoom-menu")
        # x1, x2, x4, x8 one under the other
        click_at((popup["x"] + popup["w"] // 2, popup["y"] + popup["h"] * 5 // 8))
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.5)
        s.shot("spectrum-profile-zoom4")
        s.check(s.alive(), "the program ended after the zoom")
    with step(s, "the context menu's Spectrum Export... writes the components to the file typed"):
        path = os.path.join(s.folders["docs"], "sine spectrum.txt")
        before = {w["xid"] for w in s.listing().windows()}
        context_item(inside, "ID_SPECTRUM_EXPORT", "spectrum-profile-menu")
        d, _ = file_dialog(s, before)
        s.shot("spectrum-export-dialog")
        type_into(s, d, current_name_field(s, d), path)
        s.key("Return")
        s.wait_gone("the save dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("the exported file", lambda l: os.path.exists(path))
        time.sleep(0.5)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        s.check(len(lines) > 500 and lines[0].count("\t") == 5,
                f"the file holds {len(lines)} lines, the first {lines[:1]!r}")


def texture_studies(s):
    """A grooved surface opened: Studies > Texture direction with Smoothing from its toolbar; Studies >
    Texture Isotropy with its threshold dragged down the colour strip; Studies > Averaged Power Spectrum
    Density on it, then on a sine profile (a one-row file) zoomed x2 from the toolbar's zoom menu."""
    n = 128
    open_surface(s, "grooved", nx=n, ny=n,
                 height=lambda i, j: math.cos(2 * math.pi * (8 * i + 3 * j) / n) + 0.3 * math.cos(2 * math.pi * 5 * j / n))
    page = lambda: page_view_of(s.listing().window(regex=MAIN))["rect"]  # noqa: E731

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at, button="1"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", button)
        time.sleep(0.5)

    def newest_frame_point():
        """A point inside the newest frame: the page view places frames left to right, top to bottom;
        a frame's top-left corner starts a long dark row and a long dark column; the last corner in
        reading order is the newest frame's."""
        r = page()
        w, h, px = root_pixels(s)

        def dark(x, y):
            i = 3 * (y * w + x)
            return px[i] < 60 and px[i + 1] < 60 and px[i + 2] < 60
        corners = []
        x1, y1 = min(r["x"] + r["w"], w), min(r["y"] + r["h"], h)
        for y in range(r["y"], y1 - 150):
            x = r["x"]
            while x < x1:
                if dark(x, y) and (x == 0 or not dark(x - 1, y)):
                    start = x
                    while x < x1 and dark(x, y):
                        x += 1
                    if x - start > 250 and all(dark(start, y + k) for k in range(1, 150)):
                        corners.append((start, y))
                x += 1
        if not corners:
            raise StepFailed("no frame on the page")
        x, y = max(corners, key=lambda c: (c[1] // 40, c[0]))
        return x + 25, y + 25

    def strip_marker():
        """The isotropy strip: the rightmost column of the page with a run of more than 100 pixels of
        the upper slice's colour; the threshold stands where that run ends."""
        r = page()
        w, h, px = root_pixels(s)

        def upper(x, y):
            i = 3 * (y * w + x)
            return abs(px[i]) < 30 and abs(px[i + 1] - 128) < 30 and px[i + 2] > 220
        found = None
        for x in range(min(r["x"] + r["w"], w) - 1, r["x"], -1):
            run, start = 0, None
            for y in range(r["y"], min(r["y"] + r["h"], h)):
                if upper(x, y):
                    run += 1
                    if run > 100:
                        start = y
                else:
                    if start is not None:
                        break
                    run = 0
            if start is not None:
                found = (x, y)
                break
        if found is None:
            raise StepFailed("no colour strip on the page")
        return found

    study_frame(s, "ID_STUDIES_TEXTURE_DIRECTION", "Texture direction", shot="texture-direction-frame",
                title="Studies > Texture direction puts the rosace of the surface on the page", toolbar=False,
                pause=1.0)
    with step(s, "a click in the rosace activates it; its toolbar's Smoothing smooths the directions"):
        click_at(newest_frame_point())
        s.wait("the study toolbar", study_bar)
        s.shot("texture-direction-active")
        # background, graph background | axes, graph, text | lines | polar, cartesian | smoothing
        click_at(bar_button(8, 4))
        s.shot("texture-direction-smoothed")
        s.check(s.alive(), "the program ended after the smoothing")

    study_frame(s, "ID_STUDIES_ISOTROPY", "Texture Isotropy", shot="texture-isotropy-frame",
                title="Studies > Texture Isotropy puts the half autocorrelation and its strip on the page",
                toolbar=False, pause=1.0)
    with step(s, "the threshold marker dragged down the colour strip"):
        x, y = strip_marker()
        at = (x + 4, y)
        click_at(at)
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("mousedown", "1")
        for k in range(1, 6):
            s.xdo("mousemove", str(at[0]), str(at[1] + 20 * k))
            time.sleep(0.1)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        s.shot("texture-isotropy-dragged")
        s.check(s.alive(), "the program ended after the drag")
        _, y2 = strip_marker()
        s.check(y2 > y + 20, f"the strip's split stayed at {y2} (was {y})")

    study_frame(s, "ID_STUDIES_AVERAGED_PSD", "Averaged Power Spectrum Density", shot="texture-density-surface",
                title="Studies > Averaged Power Spectrum Density puts the surface's density on the page",
                toolbar=False, pause=1.0)

    open_surface_file(s, "sine", 1201, 1, lambda i, j: math.sin(2 * math.pi * i / 40))
    study_frame(s, "ID_STUDIES_AVERAGED_PSD", "Averaged Power Spectrum Density", shot="texture-density-profile",
                title="Studies > Averaged Power Spectrum Density puts the profile's density on the page",
                toolbar=False, pause=1.0)
    with step(s, "the toolbar's zoom button drops its menu; x2 shows the first half of the density"):
        click_at(newest_frame_point())
        s.wait("the study toolbar", study_bar)
        # background, graph background | axes, curve, filling, text | lines | window | zoom
        click_at(bar_button(8, 4))
        popup = s.wait("the zoom menu", lambda l: l.popups())[0]["rect"]
        s.shot("texture-density-zoom-menu")
        # x1, x2, x4, x8 one under the other
        click_at((popup["x"] + popup["w"] // 2, popup["y"] + popup["h"] * 3 // 8))
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.5)
        s.shot("texture-density-zoom2")
        s.check(s.alive(), "the program ended after the zoom")


def image_frames(s):
    """A surface of bumps opened, then Studies > Photo Simulation: a click activates it, the study bar's
    "Photograph with light settings" and "Rotate" buttons turn the light and the picture changes between
    two screenshots; Studies > Contour Diagram; a series of two surfaces made by Operators > Create a
    series of surfaces..., its Studies > Series of Images with "Next" and "Cinema"; Operators >
    Binarization... and Convert into a disc... on further surfaces each add their default frame."""
    def bumps(i, j):
        return sum(math.exp(-((i - cx) ** 2 + (j - cy) ** 2) / 18.0) for cx, cy in ((10, 8), (28, 10), (18, 22)))
    open_surface(s, "bumps", nx=40, ny=30, height=bumps)
    page = lambda: page_view_rect(s)  # noqa: E731

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at, pause=0.5):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(pause)

    def new_frame(command, what, shot):
        """Studies > what puts a frame on the page: the centre of what changed on the page."""
        before = page_pixels(s, page())
        study_frame(s, command, what, shot=shot, toolbar=False, pause=1.0)
        where = []
        changed = changed_frame_pixels(before, page_pixels(s, page()), everywhere=True, where=where)
        s.check(changed > 1000, f"Studies > {what} changed {changed} pixels of the page")
        # the median of the changed points: the new frame, not the selection marks around the others
        x, y, _, _ = page()
        xs, ys = sorted(p[0] for p in where), sorted(p[1] for p in where)
        return x + xs[len(xs) // 2], y + ys[len(ys) // 2]

    photo = new_frame("ID_STUDIES_PHOTO", "Photo Simulation", "image-frames-photo")
    with step(s, "a click in the photo activates it; its bar lights the surface and Rotate turns the light"):
        click_at(photo)
        s.wait("the study toolbar", study_bar)
        click_at(bar_button(8, 6))  # "Photograph with light settings"
        s.shot("image-frames-photo-lit")
        click_at(bar_button(6, 5), pause=0.2)  # "Rotate"
        first = page_pixels(s, page())
        s.shot("image-frames-photo-turning-1")
        time.sleep(0.8)
        second = page_pixels(s, page())
        s.shot("image-frames-photo-turning-2")
        changed = changed_frame_pixels(first, second)
        s.check(changed > 200, f"the turning light changed {changed} pixels")
        click_at(bar_button(6, 5))  # "Rotate" again stops it
        s.check(s.alive(), "the program ended after the turning light")
    new_frame("ID_STUDIES_CONTOUR_DIAGRAM", "Contour Diagram", "image-frames-contour")

    def two_surfaces(s, before):
        """The surface on offer copied once more into the series, then OK."""
        d = dialog_titled(s, before, "Operator: Add surfaces in a series")
        s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        try:
            dialog_control(s, d, "IDOK", timeout=4.0)
        except StepFailed:
            s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        close_dialog(s, d)
    run_operator_commands(s, [("ID_OP_CREATE_SURFACE_SERIES", ["Added/Deleted surface(s) from a series"], two_surfaces)])
    series = new_frame("ID_STUDIES_IMAGE_SERIES", "Series of Images", "image-frames-series")
    with step(s, "a click activates the series; Next shows the second surface and Cinema plays the series"):
        click_at(series)
        s.wait("the study toolbar", study_bar)
        before = page_pixels(s, page())
        # 41014; 41041, 41163; 41055, 41006, 41015; five renderings; four light popups; then 41146, 41148, 41147
        click_at(bar_button(17, 5))  # "Next"
        s.shot("image-frames-series-next")
        s.check(changed_frame_pixels(before, page_pixels(s, page())) > 50, "Next changed nothing on the page")
        click_at(bar_button(16, 5), pause=1.0)  # "Cinema"
        s.shot("image-frames-series-cinema")
        click_at(bar_button(16, 5))  # "Cinema" again stops it
        s.check(s.alive(), "the program ended after the animation")

    open_surface_file(s, "bumps2", 40, 30, bumps)
    with step(s, "Operators > Binarization... adds the binary image and its coloured image frame"):
        before = {w["xid"] for w in s.listing().windows()}
        pixels = page_pixels(s, page())
        count = len(bank_rows(s))
        s.choose("Operators", "ID_OP_BINARIZATION")
        answer_binarization_dialog(s, before)
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
        time.sleep(1.0)
        s.shot("image-frames-binary")
        s.check(changed_frame_pixels(pixels, page_pixels(s, page()), everywhere=True) > 1000,
                "no frame came for the binary image")
    open_surface_file(s, "bumps3", 40, 30, bumps)
    pixels = page_pixels(s, page())
    to_disc(s)
    with step(s, "the disc comes with its disc image frame"):
        time.sleep(1.0)
        s.shot("image-frames-disc")
        s.check(changed_frame_pixels(pixels, page_pixels(s, page()), everywhere=True) > 1000,
                "no frame came for the disc")
        s.check(s.alive(), "the program ended after the disc")


def surface_step_height(s):
    """A surface with a plateau opened, then Studies > Step Height Measurement: "First Area" from the
    study toolbar and a polygon clicked on the floor, "Second Area" and one on the plateau, then the
    frame's Compute button: the step between them listed."""
    # The floor on the left, the plateau 5 µm higher on the right.
    open_surface(s, "plateau", nx=60, ny=40, height=lambda i, j: 0.0 if i < 30 else 5.0)
    study_frame(s, "ID_STUDIES_STEP_HEIGHT", "Step Height Measurement", shot="step-height-3d-frame",
                title="Studies > Step Height Measurement puts the surface's step height frame on the page",
                toolbar=False, pause=1.0)
    page = page_view_of(s.listing().window(regex=MAIN))["rect"]

    def click_at(at):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(0.4)

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        # 21-pixel pictures: 28-pixel buttons.
        return bar["x"] + 6 + 7 + 28 * buttons + 8 * separators + 14, bar["y"] + bar["h"] // 2

    def image_box():
        """The frame's image right of the page's first frame: its left side is the first column there
        with a long dark run (the outline beside the floor), which also gives the top and bottom; the
        top outline's dark row gives the right side."""
        w, h, px = root_pixels(s)

        def dark(x, y):
            i = 3 * (y * w + x)
            return px[i] < 40 and px[i + 1] < 40 and px[i + 2] < 40

        def longest_run(x):
            run, y = (0, 0), y0
            while y < y1:
                if dark(x, y):
                    start = y
                    while y < y1 and dark(x, y):
                        y += 1
                    if y - start > run[1] - run[0]:
                        run = (start, y)
                y += 1
            return run
        x0, x1 = page["x"] + 420, min(page["x"] + 760, w)
        y0, y1 = max(page["y"], 0), min(page["y"] + page["h"], h)
        for left in range(x0, x1):
            top, end = longest_run(left)
            if end - top >= 100:
                break
        else:
            raise StepFailed(f"no step height image on the page (no long dark column in {x0}..{x1})")
        right = left
        while right + 1 < w and dark(right + 1, top):
            right += 1
        if right - left < 60:
            raise StepFailed(f"no step height image on the page (found {left}, {top}, {right}, {end})")
        return left, top, right - left + 1, end - top

    def button_box(image):
        """The Compute button under the image (which keeps the surface's proportions, so that the button
        may stand well below it): the pixels of its face (240 grey); its centre and whether its caption
        is drawn in black (enabled) rather than grey."""
        w, h, px = root_pixels(s)
        left, top, width, height = image
        xs, ys = [], []
        for y in range(top + height + 3, min(top + height + 200, h)):
            for x in range(max(left - 40, 0), min(left + width + 80, w)):
                i = 3 * (y * w + x)
                r, g, b = px[i], px[i + 1], px[i + 2]
                if r == g == b == 240:
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 100:
            raise StepFailed("no Compute button under the image")
        box = (min(xs), min(ys), max(xs), max(ys))
        black = sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
                    if max(px[3 * (y * w + x):3 * (y * w + x) + 3]) < 40)
        return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2), black > 10

    image = image_box()
    left, top, width, height = image

    def at(fx, fy):
        return left + int(width * fx), top + int(height * fy)

    with step(s, "a click in the image activates the frame and shows its study toolbar"):
        click_at(at(0.5, 0.97))
        s.wait("the study toolbar", study_bar)
        s.shot("step-height-3d-active")
    with step(s, "\"First Area\" on the study toolbar, then a polygon clicked on the floor"):
        click_at(bar_button(6, 5))
        for p in ((0.1, 0.15), (0.4, 0.15), (0.4, 0.85), (0.1, 0.85)):
            click_at(at(*p))
        s.shot("step-height-3d-first-area")
        s.check(s.alive(), "the program ended while area 1 was drawn")
    with step(s, "\"Second Area\" on the study toolbar, then a polygon clicked on the plateau"):
        click_at(bar_button(7, 5))
        for p in ((0.6, 0.15), (0.9, 0.15), (0.9, 0.85), (0.6, 0.85)):
            click_at(at(*p))
        s.shot("step-height-3d-second-area")
        s.check(s.alive(), "the program ended while area 2 was drawn")
    with step(s, "Compute lists the step between the areas"):
        button, enabled = button_box(image)
        s.check(enabled, "the Compute button is greyed with both areas drawn")
        click_at(button)
        time.sleep(0.5)
        s.shot("step-height-3d-results")
        s.check(s.alive(), "the program ended after Compute")
        w, h, px = root_pixels(s)
        # The button gave way to the results list: no face left where it was.
        i = 3 * (button[1] * w + button[0])
        s.check(not (px[i] == px[i + 1] == px[i + 2] == 240),
                "the Compute button still shows after it was pressed")


def fractal_and_wrinkles(s):
    """A rough profile (a one-row file) opened: Studies > Fractal Analysis, then "Morphological
    envelopes" from its study toolbar; a surface of grooves opened: Studies > Measurement of a wrinkle
    with a polygon clicked across a groove and "Measure..." pressed; Studies > Visual impact of
    microrelief with a polygon clicked and "Exclude" pressed."""
    n = 2048
    open_surface(s, "rough", nx=n, ny=1,
                 height=lambda i, j: sum(1.5 ** (-0.5 * k) * math.cos(2 * math.pi * 1.5 ** k * i / n + k)
                                         for k in range(14)))
    page = lambda: page_view_of(s.listing().window(regex=MAIN))["rect"]  # noqa: E731

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(0.4)

    def saturated():
        """The page's pixels of a strong colour (the surface images' palette)."""
        r = page()
        w, h, px = root_pixels(s)
        found = set()
        for y in range(r["y"], min(r["y"] + r["h"], h), 2):
            for x in range(r["x"], min(r["x"] + r["w"], w), 2):
                i = 3 * (y * w + x)
                if max(px[i:i + 3]) - min(px[i:i + 3]) > 120:
                    found.add((x, y))
        return found

    def new_image():
        """The newest surface image: of the blocks of strongly coloured pixels (the images' palette) at
        least 60 pixels a side, the last in reading order, as the page view places frames."""
        cells = {(x // 6, y // 6) for x, y in saturated()}
        blocks, seen = [], set()
        for c in cells:
            if c in seen:
                continue
            todo, block = [c], []
            seen.add(c)
            while todo:
                cx, cy = todo.pop()
                block.append((cx, cy))
                for n in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if n in cells and n not in seen:
                        seen.add(n)
                        todo.append(n)
            xs, ys = [b[0] * 6 for b in block], [b[1] * 6 for b in block]
            if max(xs) - min(xs) >= 60 and max(ys) - min(ys) >= 60:
                blocks.append((min(xs), min(ys), max(xs), max(ys)))
        if not blocks:
            raise StepFailed("no surface image on the page")
        return max(blocks, key=lambda b: (b[1] // 40, b[0]))

    def button_below(box, x):
        """The middle of the first run of button grey below the image, in column x."""
        w, h, px = root_pixels(s)
        run = []
        for y in range(box[3] + 3, min(box[3] + 260, h)):
            i = 3 * (y * w + x)
            r, g, b = px[i], px[i + 1], px[i + 2]
            grey = r == g == b and 200 <= r <= 250
            if grey:
                run.append(y)
            elif len(run) > 12:
                break
            else:
                run = []
        if len(run) <= 12:
            raise StepFailed("no button below the image")
        return x, (run[0] + run[-1]) // 2

    def at(box, fx, fy):
        return box[0] + int((box[2] - box[0]) * fx), box[1] + int((box[3] - box[1]) * fy)

    def light_grey_middle():
        """The middle of the page's light grey (232, 232, 232): the fractal frame's background."""
        r = page()
        w, h, px = root_pixels(s)
        xs, ys = [], []
        for y in range(r["y"], min(r["y"] + r["h"], h), 3):
            for x in range(r["x"], min(r["x"] + r["w"], w), 3):
                i = 3 * (y * w + x)
                if px[i] == px[i + 1] == px[i + 2] == 232:
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 100:
            raise StepFailed("no fractal frame on the page")
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    study_frame(s, "ID_STUDIES_FRACTAL", "Fractal Analysis", shot="fractal-frame",
                title="Studies > Fractal Analysis puts the log-log plot of the profile on the page", toolbar=False,
                pause=1.0)
    with step(s, 'a click activates the plot; its toolbar\'s "Morphological envelopes" plots the envelopes'):
        click_at(light_grey_middle())
        click_at(bar_button(7, 3))
        time.sleep(1.0)
        s.shot("fractal-envelopes")
        s.check(s.alive(), "the program ended after the envelopes")

    open_surface_file(s, "grooves", nx=96, ny=72,
                      height=lambda i, j: 2.0 * abs(math.sin(2 * math.pi * 3 * i / 96)) + 0.2 * math.cos(j / 7))
    study_frame(s, "ID_STUDIES_WRINKLE", "Measurement of a wrinkle", shot="wrinkle-frame", toolbar=False, pause=1.0)
    with step(s, 'a polygon clicked across a groove, then "Measure..." shows the wrinkle\'s results'):
        box = new_image()
        click_at(((box[0] + box[2]) // 2, box[3] + 6))  # below the image: the frame becomes active
        s.wait("the study toolbar", study_bar)
        for fx, fy in ((0.25, 0.3), (0.6, 0.3), (0.6, 0.7), (0.25, 0.7)):
            click_at(at(box, fx, fy))
        s.shot("wrinkle-polygon")
        click_at(button_below(box, (box[0] + box[2]) // 2))
        time.sleep(0.5)
        s.shot("wrinkle-measured")
        s.check(s.alive(), "the program ended after Measure...")
    study_frame(s, "ID_STUDIES_VISUAL_IMPACT", "Visual impact of microrelief", shot="complexity-frame",
                toolbar=False, pause=1.0)
    with step(s, 'a polygon clicked, then "Exclude" greys its inside and shows the areas'):
        box = new_image()
        click_at(((box[0] + box[2]) // 2, box[3] + 6))
        s.wait("the study toolbar", study_bar)
        for fx, fy in ((0.3, 0.3), (0.7, 0.35), (0.5, 0.75)):
            click_at(at(box, fx, fy))
        s.shot("complexity-polygon")
        click_at(button_below(box, box[0] + (box[2] - box[0]) // 4))
        time.sleep(0.5)
        s.shot("complexity-excluded")
        s.check(s.alive(), "the program ended after Exclude")


def text_tables(s):
    """Studies > Paper Parameters and PAM Parameters on a 256 x 256 surface; PAM Parameters on a 16 x 12
    one, its warning box answered; Operators > Binarization... then Studies > Statistics over all
    grains, "Parameter list" from its toolbar hiding a row; the page printed to PDF, where pdftotext
    finds "Bekk" and the grain count. A surface converted into a series of profiles, then Studies >
    Phase Displacement."""
    def editor_texts(l):
        main = l.window(regex=MAIN)
        return [e.get("text", "").replace("\r", "\n") for e in find(main, id=1001)] if main else []

    def text_starting(l, head):
        return next((t for t in editor_texts(l) if head in t), None)

    def tables(s):
        open_surface(s, "paper", nx=256, ny=256,
                     height=lambda i, j: 3.0 * math.sin(i / 9.0) * math.cos(j / 13.0) + 0.1 * ((i * 7 + j) % 5))
        study_frame(s, "ID_STUDIES_PAPER_PARAMETERS", "Paper Parameters", shot="paper-table")
        s.wait("the paper table's text", lambda l: text_starting(l, "Bekk1") is not None)
        study_frame(s, "ID_STUDIES_PAM_PARAMETERS", "PAM Parameters", shot="pam-table")
        s.wait("the PAM table's text", lambda l: text_starting(l, "RzMaxi") is not None)
        open_surface_file(s, "small", nx=16, ny=12)
        with step(s, "Studies > PAM Parameters on a 16 x 12 surface shows the size warning; OK closes it"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Studies", "ID_STUDIES_PAM_PARAMETERS")
            box = new_top_level(s, before, "the size warning")
            time.sleep(0.3)
            s.shot("pam-size-warning")
            s.activate(box)
            s.key("Return")
            s.wait_gone("the size warning", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
            s.check(s.alive(), "the program ended after the PAM warning")
        with step(s, "Operators > Binarization... on the small surface adds its binary image"):
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", "ID_OP_BINARIZATION")
            answer_binarization_dialog(s, before)
            s.wait("the binary image in the bank", lambda l: any("Binarized" in r for r in bank_rows(s)))
        study_frame(s, "ID_STUDIES_GRAIN_STATISTICS", "Statistics over all grains", shot="grain-statistics")
        s.wait("the grain table's text", lambda l: text_starting(l, "Number of grains") is not None)
        grains = text_starting(s.listing(), "Number of grains")
        count = grains.split("Number of grains: ")[1].split("\n")[0].strip()
        with step(s, "the grain table's Parameter list button; a click on a row's box hides that row"):
            lines_before = grains.count("\n")
            bar = s.wait("the study toolbar", study_bar)[0]["rect"]
            # Ten text buttons and five separators, then "Parameter list".
            x, y = bar["x"] + 6 + 7 + 23 * 10 + 8 * 5 + 11, bar["y"] + bar["h"] // 2
            before = {w["xid"] for w in s.listing().windows()}
            s.xdo("mousemove", str(x), str(y))
            s.xdo("click", "1")
            d = dialog_titled(s, before, "Selection of the displayed results")
            s.activate(d)
            box = dialog_control(s, d, "IDC_PSTYLE_LIST")["rect"]
            # The sixth row (Perimeter): its check box, five rows of 14 pixels down.
            s.xdo("mousemove", str(box["x"] + 10), str(box["y"] + 7 + 5 * 14))
            s.xdo("click", "1")
            time.sleep(0.3)
            s.shot("grain-parameter-list")
            close_dialog(s, d)
            s.wait("a row fewer in the grain table",
                   lambda l: (text_starting(l, "Number of grains") or "").count("\n") < lines_before)
            time.sleep(0.3)
            s.shot("grain-statistics-row-hidden")
        pdf = os.path.join(s.folders["docs"], "tables.pdf")
        with step(s, "File > Print to a PDF file: pdftotext finds \"Bekk\" and the grain count"):
            print_to_pdf(s, pdf)
            done = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=30)
            s.check(done.returncode == 0, f"pdftotext cannot read the PDF: {done.stderr.strip()}")
            s.check("Bekk" in done.stdout, f"no Bekk in {done.stdout.strip()!r}")
            # The frames overlap on the page: read by position, their lines interleave; in the order drawn
            # (-raw) each frame's lines stay whole.
            drawn = subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True, timeout=30)
            words = " ".join(drawn.stdout.split())
            s.check(f"Number of grains: {count}" in words, f"no grain count {count} in {words!r}")

    def phase(s):
        open_surface(s, "waves", nx=256, ny=12, height=lambda i, j: math.sin(i / 8.0 + 0.4 * j))
        operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                                "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
        study_frame(s, "ID_STUDIES_PHASE_DISPLACEMENT", "Phase Displacement", shot="phase-displacement", pause=1.0)

    separately(s, tables, phase)


def wafer_stress(s):
    """A flat surface and a shallow cap opened and each made a disc, Operators > Difference map...
    makes their difference map; Studies > Stress measurement puts the stress study on the page, the
    "3D Stress" dialog from its context menu takes the thicknesses, the rectangle zone is dragged, then
    Studies > Deflection/Curvature Map charts the radial lines."""
    open_surface(s, "flat", nx=41, ny=41, height=lambda i, j: 0.0)
    to_disc(s)
    open_surface_file(s, "cap", nx=41, ny=41, height=lambda i, j: ((i - 20) ** 2 + (j - 20) ** 2) / 400.0)
    to_disc(s)
    page = lambda: page_view_rect(s)  # noqa: E731
    with step(s, "Operators > Difference map... adds the difference map of the two discs"):
        s.activate(s.listing().window(regex=MAIN))
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_DIFFERENCE_MAP")
        answer_operator_dialog(s, before, "Stress ...", "wafer-stress-scans-dialog")
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
        time.sleep(1.0)

    def new_frame(command, what, shot):
        """Studies > what puts a frame on the page: the centre of what changed on the page."""
        before = page_pixels(s, page())
        study_frame(s, command, what, shot=shot, pause=1.5)
        where = []
        changed = changed_frame_pixels(before, page_pixels(s, page()), everywhere=True, where=where)
        s.check(changed > 1000, f"Studies > {what} changed {changed} pixels of the page")
        x, y, _, _ = page()
        xs, ys = sorted(p[0] for p in where), sorted(p[1] for p in where)
        return x + xs[len(xs) // 2], y + ys[len(ys) // 2], x + xs[0], y + ys[0], x + xs[-1], y + ys[-1]

    new_frame("ID_STUDIES_STRESS", "Stress measurement", "wafer-stress-frame")

    def bar_button(buttons, separators):
        """A point on the study toolbar's button that comes after (buttons, separators)."""
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        return bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11, bar["y"] + bar["h"] // 2

    def click_at(at, pause=0.8):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(pause)

    with step(s, "a click on the study's disc activates it: its study toolbar shows"):
        # The disc of the stress map sits in a grey ring (the disc colour where the map has no
        # column): thick grey with colour or paper 25 pixels to either side. Its middle is the disc's.
        w, h, px = root_pixels(s)
        x0, y0, pw, ph = page()

        def grey(x, y):
            if not (0 <= x < w and 0 <= y < h):
                return False
            i = 3 * (y * w + x)
            return px[i] == 192 and px[i + 1] == 192 and px[i + 2] == 192
        ring = [(x, y) for y in range(y0 + 3, y0 + ph - 3, 2) for x in range(x0 + 25, x0 + pw - 25)
                if grey(x, y) and grey(x - 3, y) and grey(x + 3, y) and grey(x, y - 3) and grey(x, y + 3)
                and not grey(x - 25, y) and not grey(x + 25, y)]
        s.check(len(ring) > 20, f"no grey ring of the stress map on the page ({len(ring)} points)")
        xs, ys = sorted(p[0] for p in ring), sorted(p[1] for p in ring)
        cx, cy = (xs[0] + xs[-1]) // 2, (ys[0] + ys[-1]) // 2
        click_at((cx, cy))
        s.wait("the study toolbar", study_bar)
        s.shot("wafer-stress-active")
    with step(s, "the frame's context menu opens \"3D Stress\": the thicknesses typed and OK recompute the study"):
        before = {w["xid"] for w in s.listing().windows()}
        before_pixels = page_pixels(s, page())
        # "Thickness and unit definition", just above the base's "Parameter list" at the end
        context_menu_pick(s, (cx, cy), ["Up", "Up"], "wafer-stress-context")
        d = dialog_titled(s, before, "3D Stress")
        type_into(s, d, dialog_control(s, d, "IDC_ST3D_WAFER_THICKNESS"), "500")
        type_into(s, d, dialog_control(s, d, "IDC_ST3D_FILM_THICKNESS"), "1")
        s.shot("wafer-stress-dialog")
        close_dialog(s, d)
        s.wait_gone("the dialog \"3D Stress\"", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        time.sleep(1.0)
        s.shot("wafer-stress-thicknesses")
        s.check(changed_frame_pixels(before_pixels, page_pixels(s, page()), everywhere=True) > 20,
                "the new thicknesses changed nothing in the frame")
    with step(s, "the rectangle zone dragged across the disc: the results follow it"):
        before_pixels = page_pixels(s, page())
        # the middle of the disc lies in the default rectangle
        gx, gy = cx, cy
        s.xdo("mousemove", str(gx), str(gy))
        time.sleep(0.2)
        s.xdo("mousedown", "1")
        for k in range(1, 6):
            s.xdo("mousemove", str(gx + 6 * k), str(gy + 4 * k))
            time.sleep(0.1)
        s.xdo("mouseup", "1")
        time.sleep(1.0)
        s.shot("wafer-stress-dragged")
        s.check(changed_frame_pixels(before_pixels, page_pixels(s, page()), everywhere=True) > 20,
                "the drag changed nothing in the frame")
        s.check(s.alive(), "the program ended after the drag")
    new_frame("ID_STUDIES_DEFLECTION_MAP", "Deflection/Curvature Map", "wafer-stress-map")


def axonometric_frames(s):
    """A surface of waves opened, then Studies > Continuous Axonometric: a click activates the frame, a
    drag across it turns the picture between two screenshots, "Rotate" of its study bar turns it on the
    timer; then Studies > Meshed Axonometric, and the page printed to PDF. These bitmap frames, superseded
    by the 3-D frames of the same menu texts, are offered in debug mode ("/DEBUG") only."""
    open_surface(s, "waves", nx=60, ny=45, height=lambda i, j: math.sin(0.3 * i) * math.cos(0.25 * j),
                 args=("/DEBUG",))
    page = lambda: page_view_rect(s)  # noqa: E731

    def new_frame(command, what, shot):
        before = page_pixels(s, page())
        study_frame(s, command, what, shot=shot, toolbar=False, pause=1.0)
        where = []
        changed = changed_frame_pixels(before, page_pixels(s, page()), everywhere=True, where=where)
        s.check(changed > 1000, f"Studies > {what} changed {changed} pixels of the page")
        x, y, _, _ = page()
        xs, ys = sorted(p[0] for p in where), sorted(p[1] for p in where)
        return x + xs[len(xs) // 2], y + ys[len(ys) // 2]

    # the continuous frame first: a frame added later may scroll the page
    centre = new_frame("ID_STUDIES_CONTINUOUS", "Continuous Axonometric", "axonometric-continuous")
    with step(s, "a click activates the continuous frame; a drag across it turns the picture"):
        s.xdo("mousemove", str(centre[0]), str(centre[1]))
        s.xdo("click", "1")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        first = page_pixels(s, page())
        s.xdo("mousemove", str(centre[0]), str(centre[1] + 20))
        s.xdo("mousedown", "1")
        for k in range(1, 7):
            s.xdo("mousemove", str(centre[0] + 15 * k), str(centre[1] + 20))
            time.sleep(0.1)
        s.xdo("mouseup", "1")
        time.sleep(1.0)
        second = page_pixels(s, page())
        s.shot("axonometric-dragged")
        changed = changed_frame_pixels(first, second)
        s.check(changed > 500, f"the drag changed {changed} pixels")
    with step(s, "Rotate of the study bar turns the picture on the timer, Rotate again stops it"):
        bar = s.wait("the study toolbar", study_bar)[0]["rect"]
        rotate = (bar["x"] + 6 + 7 + 23 * 4 + 8 * 2 + 11, bar["y"] + bar["h"] // 2)  # after 4 buttons, 2 separators
        s.xdo("mousemove", str(rotate[0]), str(rotate[1]))
        s.xdo("click", "1")
        time.sleep(0.5)
        first = page_pixels(s, page())
        s.shot("axonometric-rotating-1")
        time.sleep(1.0)
        second = page_pixels(s, page())
        s.shot("axonometric-rotating-2")
        changed = changed_frame_pixels(first, second)
        s.check(changed > 500, f"the rotation changed {changed} pixels")
        s.xdo("mousemove", str(rotate[0]), str(rotate[1]))
        s.xdo("click", "1")
        s.check(s.alive(), "the program ended after the rotation")
    new_frame("ID_STUDIES_MESHED", "Meshed Axonometric", "axonometric-meshed")
    pdf = os.path.join(s.folders["docs"], "axonometric.pdf")
    with step(s, "File > Print to a PDF file: the page is not blank"):
        print_to_pdf(s, pdf)
        s.check(rough_first_page(s, pdf, "axonometric-printed")[1] > 0.0, "the printed page is blank")
