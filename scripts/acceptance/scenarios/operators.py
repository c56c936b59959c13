"""The Operators menu on one studiable: levelling, filters, binary images, retouching."""

import os
import time

from harness import IDS, StepFailed, find, plain
from .steps import *  # noqa: F401,F403


def operators(s):
    """The levelled surface, then Operators > Convert into a disc... with its angle asked."""
    levelled_surface(s)
    with step(s, "the Studies popup offers the surface's studies, its own display study among them"):
        studies_popup_offers(s, "the Pseudo-colour Image item", "ID_STUDIES_PSEUDO_COLOR", "menu-studies-surface")
    with step(s, "Studies > Pseudo-colour Image puts an image frame on the page and shows its study toolbar"):
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        r = page_view_of(main)["rect"]
        # A click on the page's empty lower right leaves no frame selected.
        s.xdo("mousemove", str(r["x"] + r["w"] - 40), str(r["y"] + r["h"] - 40))
        s.xdo("click", "1")
        s.wait_gone("the study toolbar", study_bar, timeout=5)
        s.choose("Studies", "ID_STUDIES_PSEUDO_COLOR")
        s.wait("the study toolbar", study_bar)
        s.shot("image-frame")
    with step(s, "Operators > Convert into a disc... asks the angle; the disc comes into the bank"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_SURFACE_TO_DISC")
        d = new_top_level(s, before, "the angle dialog")
        new = [w for w in s.listing().windows() if w["xid"] not in before]
        s.check(len(new) == 1, f"the angle dialog came as {len(new)} top-level windows")
        main = s.listing().window(regex=MAIN)
        owner = transient_for(d["xid"])
        s.check(main is not None and owner == int(main["xid"], 0),
                f"the angle dialog is transient for {owner}, not for the main window")

        def angle_field(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_GET_VALUE_EDIT"]) if w else []
            return hits[0] if hits else None
        field = s.wait("the angle field", angle_field)
        s.shot("disc-angle")
        type_into(s, d, field, "30")
        s.key("Return")
        s.wait_gone("the angle dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a third row in the bank window", lambda l: len(bank_rows(s)) == 3)
        s.shot("bank-disc")


def binarization(s):
    """A surface opened, then Operators > Binarization...: its dialog opens over the main window, and its
    OK adds the binary image to the bank."""
    open_uneven_surface(s)
    with step(s, "Operators > Binarization... opens its dialog; OK adds the binary image"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_BINARIZATION")
        answer_binarization_dialog(s, before)
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2)
        rows = bank_rows(s)
        s.check("Binarized" in rows[-1], f"the last row is not the binary image: {rows}")
        s.shot("bank-binarized")


def binary_and_filters(s):
    """After the levelling: Spatial Filtering... on the levelled surface, Binarization...,
    then Morphological operations... and Grain sorting... on the binary images, each a new row."""
    levelled_surface(s)
    for n, (command, text) in enumerate([("ID_OP_SPATIAL_FILTERING", "Filtered Median 3x3"),
                                         ("ID_OP_BINARIZATION", "Binarized"),
                                         ("ID_OP_MORPHOLOGICAL_OPERATIONS", "Open"),
                                         ("ID_OP_GRAIN_SORTING", "Grain sorted")], start=3):
        with step(s, f"Operators > {command} adds a row \"{text}\""):
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            if command == "ID_OP_BINARIZATION":
                answer_binarization_dialog(s, before)
            if command == "ID_OP_SPATIAL_FILTERING":
                answer_operator_dialog(s, before, "Operator: Spatial Filtering", "spatial-filtering-dialog")
            answer_dialog_of(s, command, before, command.lower() + "-dialog")
            s.wait(f"row {n} in the bank window", lambda l, n=n: len(bank_rows(s)) == n)
            rows = bank_rows(s)
            s.check(text in rows[-1], f"the last row is not \"{text}\": {rows}")
            s.shot("bank-" + command.lower())


def cleaning_operators(s):
    """A surface opened, then from the Operators menu the spectrum edition, the retouching, the fill-in,
    the motif segmentation and the partition levelling, each with its stored settings on the current
    studiable (the last result): every one adds its named rows to the bank window."""
    open_surface(s, "textured", 40, 30)
    commands = [("ID_OP_FFT_EDITION_FILTERING", ["Filtered"], answer_frequency_edition_dialog),
                ("ID_OP_RETOUCH_SURFACE_POINTS", ["Surface retouched"]),
                ("ID_OP_FILL_NON_MEASURED_POINTS", ["Non-measured points erased"]),
                ("ID_OP_BINARY_SEGMENTATION", ["Segmented, Hills detection"]),
                ("ID_OP_PARTITION_LEVELLING", ["Levelled using partitions", "Partitioned"])]
    run_operator_commands(s, commands)
    s.shot("bank-cleaning-operators")


def more_operators(s):
    """A surface opened, then from the Operators menu the symmetries (its dialog answered with its stored
    choices), the spectrum, the autocorrelation and the axis edition, each on the current studiable (the
    last result): every one adds its named row to the bank window."""
    open_surface(s, "textured", 40, 30)
    operator_dialog_command(s, "ID_OP_SYMMETRIES", "Operator: Surface Symmetries", "Mirrored in Y")
    commands = [("ID_OP_FOURIER_MODULUS", ["FFT Spectrum"], answer_spectrum_dialog),
                ("ID_OP_AUTOCORRELATION", ["Autocorrelated"]), ("ID_OP_AXES_EDITION", ["Axis edition"])]
    run_operator_commands(s, commands)
    s.shot("bank-more-operators")


def zoom(s):
    """A surface of 40 x 30 points opened, then Operators > Zoom...: the four sides typed one after the
    other in points each reach the zoomed size, and OK adds the zoomed surface to the bank."""
    open_surface(s, "wide", 40, 30)
    with step(s, "Operators > Zoom... opens its dialog; the typed sides give the zoomed size"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_ZOOM")
        d = s.wait("the zoom dialog", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                      plain(w.get("title", "")) == "Operator: Zoom"), None))
        s.activate(d)

        def control(name):
            def hit(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS[name]) if w else []
                return hits[0] if hits else None
            return s.wait(name, hit)
        s.click(control("IDC_ZOOM_POINTS"), at_text=True)
        for name, value in [("IDC_ZOOM_X_START", "5"), ("IDC_ZOOM_X_END", "24"), ("IDC_ZOOM_Y_START", "3"),
                            ("IDC_ZOOM_Y_END", "12")]:
            s.click(control(name))
            s.key("ctrl+a")
            s.type(value)
            s.key("Tab")
        s.shot("zoom-dialog-typed")
        for name, points in [("IDC_ZOOM_ZOOMED_X_SIZE", "20 Points"), ("IDC_ZOOM_ZOOMED_Y_SIZE", "10 Points")]:
            s.wait(f"{name} showing {points}", lambda l, name=name, points=points:
                   points in (control(name).get("text") or ""), timeout=5)
        s.click(control("IDOK"))
        s.wait_gone("the zoom dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2)
        s.shot("bank-zoomed")


def form_and_filters(s):
    """A surface opened, then the form removal commands and the filtering from the Operators menu: each
    opens its dialog over the main window; OK adds the form removed and the form alone, or the waviness
    and the roughness; Cancel adds nothing."""
    open_surface(s, "formed", 60, 50)
    # Each command runs on the current studiable: the studiable without the form, then the roughness.
    steps = [("ID_OP_FORM_REMOVAL", "Operator: Form removal", "Return", ["Form removed", "Form alone"]),
             ("ID_OP_GEOMETRIC_FORM_REMOVAL", "Operator: Form removal", "Escape", []),
             ("ID_OP_WAVINESS_ROUGHNESS", "Operator: Filtering Operator", "Return", ["Waviness", "Roughness"]),
             ("ID_OP_POLYNOMIAL_FORM_REMOVAL", "Operator: Form removal", "Return", ["Form removed", "Form alone"])]
    for command, title, key, names in steps:
        what = "OK adds " + ", ".join(names) if names else "Cancel adds nothing"
        with step(s, f"Operators > {command} opens its dialog; {what}"):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            answer_operator_dialog(s, before, title, "dialog-" + command.lower(), key)
            if names:
                s.wait(f"{len(names)} more rows in the bank window", lambda l: len(bank_rows(s)) == count + len(names))
            else:
                time.sleep(1.0)
            rows = bank_rows(s)[count:]
            s.check(len(rows) == len(names), f"rows added: {rows}")
            for name in names:
                s.check(any(name in r for r in rows), f"no row {name!r} in the bank window: {rows}")
            s.shot("bank-" + command.lower())


def filters_and_axes(s):
    """A "/DEBUG" run with a profile, then a surface, opened: from the Operators menu the envelope and
    the morphological filtering of the profile, then the spatial filtering, the morphological filtering,
    the axes edition and the surface generator on the surface; each dialog opens over the main window
    and its OK adds the named rows to the bank window."""
    profile = os.path.join(s.folders["docs"], "profile.sdf")
    surface = os.path.join(s.folders["docs"], "surface.sdf")
    write_surface(profile, 200, 1)
    write_surface(surface, 40, 30)
    start_to_main(s, "/DEBUG")
    open_studiable_file(s, "profile", profile)
    run_operator_commands(s, [("ID_OP_ENVELOPE_OPERATOR", ["enveloppe"]),
                              ("ID_OP_MORPHOLOGICAL_FILTERING", ["Waviness", "Roughness"])])
    open_studiable_file(s, "surface", surface)
    run_operator_commands(s, [("ID_OP_SPATIAL_FILTERING", ["Filtered Median 3x3"]),
                              ("ID_OP_MORPHOLOGICAL_FILTERING", ["Waviness", "Roughness"]),
                              ("ID_OP_AXES_EDITION", ["Axis edition"]),
                              ("ID_OP_SURFACE_GENERATOR", ["Generated surface"])])
    s.shot("bank-filters-and-axes")


def retouch(s):
    """A surface opened, then Operators > Retouch surface points...: two brush clicks in its dialog and OK
    add the retouched surface; Erase defects... opens the same dialog; Fill in Non-Measured Points...
    opens its dialog, whose OK adds the filled surface."""
    open_surface(s, "textured", 40, 30)
    for command, name, answer in (("ID_OP_RETOUCH_SURFACE_POINTS", "Surface retouched", answer_retouch_dialog),
                                  ("ID_OP_ERASE_DEFECTS", "Surface retouched", answer_retouch_dialog),
                                  ("ID_OP_FILL_NON_MEASURED_POINTS", "Non-measured points erased", answer_fill_dialog)):
        with step(s, f"Operators > {command} opens its dialog; OK adds {name}"):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            answer(s, before, shots=command != "ID_OP_ERASE_DEFECTS")
            s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
            rows = bank_rows(s)
            s.check(name in rows[-1], f"the last row is not {name!r}: {rows}")
    s.shot("bank-retouched")


def segmentation_dialogs(s):
    """A surface opened, then each segmentation and binary-image command through its dialog, each on
    the last result: the motif segmentation of the surface, the opening of its motifs and their grain
    sorting; a second surface masked by a binary image of the bank, and the masked surface levelled on
    a zone clicked in its segmentation. Each OK adds its rows to the bank window."""
    open_surface(s, "textured", 40, 30)
    steps = [("ID_OP_BINARY_SEGMENTATION", ["Segmented"]),
             ("ID_OP_MORPHOLOGICAL_OPERATIONS", ["Open"]),
             ("ID_OP_GRAIN_SORTING", ["Grain sorted"]),
             ("ID_OP_BINARY_MASKING", ["Masked"]),
             ("ID_OP_PARTITION_LEVELLING", ["Levelled using partitions", "Partitioned"])]
    for command, names in steps:
        if command == "ID_OP_BINARY_MASKING":
            open_surface_file(s, "second", 40, 30)
        with step(s, f"Operators > {command} opens its dialog; OK adds {', '.join(names)}"):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            answer_dialog_of(s, command, before, "segmentation-" + command.lower())
            s.wait(f"{len(names)} more rows in the bank window", lambda l: len(bank_rows(s)) == count + len(names))
            rows = bank_rows(s)[count:]
            for name in names:
                s.check(any(name in r for r in rows), f"no row {name!r} in the bank window: {rows}")
    s.shot("bank-segmentation")


def spectrum_rotation_dialogs(s):
    """A surface opened, then the frequency edition with an ellipse excluded, the spectrum image in
    linear scale, and a rotation by 30 degrees keeping the outer rectangle, each through its dialog:
    every OK adds its row to the bank window."""
    open_surface(s, "textured", 40, 30)
    with step(s, "Operators > Filtering by direct edition of the FFT...: an ellipse excluded, OK adds the filtered surface"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_FFT_EDITION_FILTERING")
        answer_frequency_edition_dialog(s, before, "frequency-edition-dialog")
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2)
        s.check("Filtered" in bank_rows(s)[-1], f"the last row is not the filtered surface: {bank_rows(s)}")
    with step(s, "Operators > Fourier Transform modulus...: linear scale chosen, OK adds the spectrum image"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_FOURIER_MODULUS")
        d = dialog_titled(s, before, "Operator: Fourier Transform modulus")
        s.click(dialog_control(s, d, "IDC_FFT_LINEAR"))
        s.shot("spectrum-image-dialog")
        close_dialog(s, d)
        s.wait("a third row in the bank window", lambda l: len(bank_rows(s)) == 3)
        s.check("FFT Spectrum" in bank_rows(s)[-1], f"the last row is not the spectrum image: {bank_rows(s)}")
    with step(s, "Operators > Rotations...: 30 degrees anticlockwise with the outer rectangle, OK adds the turned surface"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_ROTATIONS")
        d = dialog_titled(s, before, "Operator: Surface Rotation")
        s.click(dialog_control(s, d, "IDC_ROT_ANTICLOCKWISE"))
        type_into(s, d, dialog_control(s, d, "IDC_ROT_ANTICLOCKWISE_EDIT"), "30")
        s.key("Tab")
        s.click(dialog_control(s, d, "IDC_ROT_OUTER"))
        s.shot("rotation-dialog")
        close_dialog(s, d)
        s.wait("a fourth row in the bank window", lambda l: len(bank_rows(s)) == 4)
        s.shot("bank-spectrum-rotation")


def flatness(s):
    """A "/DEBUG" run with a surface of two levels opened, then Operators > Flatness Surface...: its
    dialog shows the flatness of the modified surface, follows a change of the smoothing, and OK adds
    the flatness surface to the bank."""
    start_to_main(s, "/DEBUG")
    open_surface_file(s, "two-levels", 40, 30, lambda i, j: 0.0 if i < 12 else 1.0 + ((i * 7 + j * 3) % 11) * 0.01)
    with step(s, "Operators > Flatness Surface... shows the flatness; a smoothing changes it; OK adds the surface"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_FLATNESS_SURFACE")
        d = dialog_titled(s, before, "Creation of a flatness surface")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                "the flatness dialog is not transient for the main window")
        s.activate(d)

        def value(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_FLAT_VALUE"]) if w else []
            return (hits[0].get("text") or "") if hits else ""
        shown = s.wait("the flatness value", lambda l: value(l) if value(l).startswith("Flatness value is ") else None)
        s.shot("flatness-dialog")
        smooth = dialog_control(s, d, "IDC_FLAT_SMOOTH")
        s.click(dialog_control(s, d, "IDC_FLAT_MEAN") if smooth.get("checked") else smooth, at_text=True)
        s.wait("a flatness value for the new smoothing", lambda l: value(l) not in ("", shown))
        s.shot("flatness-dialog-smoothed")
        close_dialog(s, d)
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
        rows = bank_rows(s)
        s.check("Flatness" in rows[-1], f"the last row is not the flatness surface: {rows}")
        s.shot("bank-flatness")


def operator_strip(s):
    """A "/DEBUG" run floats the "Current operator" window: a surface levelled, then a real click on its
    strip's button recalls the levelling with its dialog."""
    start_to_main(s, "/DEBUG")
    open_surface_file(s, "uneven")
    with step(s, "Operators > Levelling... and OK add the levelled surface"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_LEVELLING")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.activate(d)
        time.sleep(0.5)
        close_dialog(s, d)
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2)
    with step(s, "a click on the strip's button opens the levelling dialog again"):
        # The levelled row stays the current one: the button recalls its operator without a pick.
        strip = s.wait_window(title="Current operator")
        bars = find(strip, id=IDS["AFX_IDW_TOOLBAR"])
        if not bars:
            raise StepFailed("no toolbar in the operator window")
        r = bars[0]["rect"]
        s.shot("operator-strip")
        before = {w["xid"] for w in s.listing().windows()}
        # The one button sits at the bar's left end.
        s.xdo("mousemove", str(r["x"] + 14), str(r["y"] + r["h"] // 2))
        time.sleep(0.2)
        s.xdo("click", "1")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.shot("operator-recalled")
        close_dialog(s, d, "IDCANCEL")


def operator_summary(s):
    """The levelled surface, then Operators > Summary of the last Operator: the frame shows the levelling's
    input and description; a drag on its thumbnail, "Show as a button" from its context menu, and a
    click on the button opens the levelling dialog again; Esc closes it."""
    levelled_surface(s)
    with step(s, "the Illustrations popup offers the summary of the last operator, enabled"):
        s.activate(s.listing().window(regex=MAIN))
        item = popup_item(s, "Illustrations", "ID_ILLUSTRATION_OPERATOR_SUMMARY", "menu-illustrations-summary")
        s.check(item["enabled"], "Illustrations > Summary of the last Operator is greyed on the levelled row")
    box = {}
    with step(s, "Operators > Summary of the last Operator puts the summary frame on the page"):
        view = page_view_rect(s)
        # A click on the page's empty lower right leaves no frame selected: what changes is the new frame.
        s.xdo("mousemove", str(view[0] + view[2] - 40), str(view[1] + view[3] - 40))
        s.xdo("click", "1")
        before = settled_pixels(s, view)
        s.choose("Operators", "ID_ILLUSTRATION_OPERATOR_SUMMARY")
        where = []
        n = changed_frame_pixels(before, settled_pixels(s, view, before, 400), everywhere=True, where=where)
        s.check(n > 400, f"only {n} pixels of the page changed for the new frame")
        xs, ys = [p[0] for p in where], [p[1] for p in where]
        box.update(x0=view[0] + min(xs), y0=view[1] + min(ys), x1=view[0] + max(xs), y1=view[1] + max(ys))
        s.shot("operator-summary")
    with step(s, "a drag across the thumbnail leaves the summary on the page"):
        # The thumbnail fills the frame's upper part; the description lies under it.
        cx, cy = (box["x0"] + box["x1"]) // 2, box["y0"] + (box["y1"] - box["y0"]) // 3
        s.xdo("mousemove", str(cx), str(cy))
        s.xdo("click", "1")
        time.sleep(0.3)
        s.xdo("mousedown", "1")
        for dx in (4, 8, 12, 16):
            s.xdo("mousemove", str(cx + dx), str(cy + dx // 2))
            time.sleep(0.05)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        s.shot("operator-summary-dragged")
        s.check(s.alive(), "the program ended after the drag")
    with step(s, "\"Show as a button\" from the frame's context menu turns it into a button"):
        area = (box["x0"], box["y0"], box["x1"] - box["x0"] + 1, box["y1"] - box["y0"] + 1)
        before = page_pixels(s, area)
        s.xdo("mousemove", str(cx), str(cy))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        item = s.wait("the Show as a button item", lambda l: l.item(id=IDS["ID_OPERATOR_SHOW_AS_BUTTON"]))
        s.shot("operator-summary-menu")
        s.click(item)
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        n = changed_frame_pixels(before, settled_pixels(s, area, before, 400), everywhere=True)
        s.check(n > 400, f"only {n} pixels of the frame changed for the button")
        s.shot("operator-summary-button")
    with step(s, "a click on the button opens the levelling dialog; Esc closes it"):
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(box["x0"] + 20), str(box["y0"] + 15))
        time.sleep(0.2)
        s.xdo("click", "1")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.activate(d)
        s.shot("operator-summary-recalled")
        s.key("Escape")
        s.wait_gone("the levelling dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.check(s.alive(), "the program ended after the dialog")


def palette_history_buttons(s):
    """A "/DEBUG" run on the levelled surface: Illustrations > Palette beside its frame and "5" from
    the palette's slices popup; Operators > History of Operators; a general button turned to "Next
    Page" in its function dialog takes the view to the appended page; an operator button opens the
    levelling dialog again; Esc closes it."""
    levelled_surface(s, "/DEBUG")

    def page_pane(text):
        return s.wait(f"the page pane showing {text!r}", lambda l: (p := status_panes(l)) and p[4] == text and p)

    def empty_click():
        # The page's empty lower right: no frame stays selected or active.
        x, y, w, h = page_view_rect(s)
        s.xdo("mousemove", str(x + w - 30), str(y + h - 30))
        s.xdo("click", "1")
        time.sleep(0.4)

    def new_frame(menu, command, what, shot):
        """The command picked from the menu puts a frame on the page: the box of the pixels it changed."""
        s.activate(s.listing().window(regex=MAIN))
        empty_click()
        view = page_view_rect(s)
        before = page_pixels(s, view)
        s.choose(menu, command)
        time.sleep(1.0)
        where = []
        n = changed_frame_pixels(before, page_pixels(s, view), everywhere=True, where=where)
        if n < 100:
            raise StepFailed(f"only {n} pixels of the page changed for {what}")
        xs, ys = [p[0] for p in where], [p[1] for p in where]
        s.shot(shot)
        return view[0] + min(xs), view[1] + min(ys), view[0] + max(xs), view[1] + max(ys)

    with step(s, "Illustrations > Palette puts the levelled surface's colour scale on the page"):
        palette = new_frame("Illustrations", "ID_ILLUSTRATION_PALETTE", "the palette", "palette-frame")
    with step(s, "\"5\" from the palette's slices popup cuts its strip into five bands"):
        area = (palette[0], palette[1], palette[2] - palette[0] + 1, palette[3] - palette[1] + 1)
        cx, cy = (palette[0] + palette[2]) // 2, (palette[1] + palette[3]) // 2
        empty_click()
        before = page_pixels(s, area)
        s.xdo("mousemove", str(cx), str(cy))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        s.shot("palette-context-menu")
        s.click(s.wait("the Number of slices item", lambda l: l.item(text="Number of slices")))
        s.wait("the slices submenu", lambda l: len(l.popups()) > 1)
        # The submenu's entries are picked as 54000 + their index: "5" is the fourth.
        five = s.wait("the entry \"5\"", lambda l: l.item(id=54000 + 3))
        s.check(plain(five["text"]) in ("5", ""), f"the fourth entry reads {five['text']!r}")
        s.shot("palette-slices-popup")
        s.click(five)
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.8)
        s.shot("palette-five-bands")
        n = changed_frame_pixels(before, page_pixels(s, area), everywhere=True)
        s.check(n > 200, f"picking \"5\" changed only {n} pixels of the palette")
    with step(s, "Operators > History of Operators draws the chain of the levelled surface"):
        new_frame("Operators", "ID_ILLUSTRATION_OPERATOR_HISTORY", "the history", "operator-history")
    with step(s, "Edit > Append a Page, then back to page 1"):
        s.choose("Edit", "ID_APPEND_PAGE")
        page_pane("Page 2 / 2")
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+g")
        d = dialog_titled(s, before, "Go to page")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_GOTO_PAGE"), "1")
        close_dialog(s, d)
        page_pane("Page 1 / 2")
    with step(s, "Illustrations > [debug] General button puts a \"No function\" button on the page"):
        button = new_frame("Illustrations", "ID_ILLUSTRATION_BUTTON", "the general button", "general-button")
        page_pane("Page 1 / 2")
    with step(s, "the button's context menu opens its function dialog; \"Go to next page\" and OK"):
        bx, by = button[0] + 12, (button[1] + button[3]) // 2
        empty_click()
        s.xdo("mousemove", str(bx), str(by))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        item = s.wait("the function item", lambda l: l.item(id=IDS["ID_BUTTON_CHANGE_FUNCTION"]))
        s.shot("button-context-menu")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(item)
        d = dialog_titled(s, before, "Change reserve button function")
        s.activate(d)
        combo = dialog_control(s, d, "IDC_BUTTON_FUNCTION_LIST")
        s.click(combo)
        # Keys sent before the list is open reach the dialog: Return would close it.
        s.wait("the list open", lambda l: l.popups())
        s.key("Down")
        s.key("Return")
        time.sleep(0.3)
        s.shot("button-function-dialog")
        close_dialog(s, d)
        time.sleep(0.5)
        s.shot("button-next-page")
    with step(s, "a click on the button takes the view to page 2"):
        empty_click()
        page_pane("Page 1 / 2")
        s.xdo("mousemove", str(bx), str(by))
        time.sleep(0.2)
        s.xdo("click", "1")
        page_pane("Page 2 / 2")
        s.shot("button-page-2")
    with step(s, "Illustrations > [debug] Button on operator; its click opens the levelling dialog; Esc"):
        op = new_frame("Illustrations", "ID_ILLUSTRATION_BUTTON_OPERATOR", "the operator button", "operator-button")
        empty_click()
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(op[0] + 12), str((op[1] + op[3]) // 2))
        time.sleep(0.2)
        s.xdo("click", "1")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.activate(d)
        s.shot("operator-button-recalled")
        s.key("Escape")
        s.wait_gone("the levelling dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.check(s.alive(), "the program ended after the dialog")
