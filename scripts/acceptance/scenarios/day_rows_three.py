"""What a user's third day met: the corrected surface stays current after a form removal, the contour
diagram of a levelled surface, 3-D frames printed without a display, a parameter table after "Copy all
>>", the results export across save and reopen, Delete inside a study frame, the spectrum's cursor
text, and the language choices."""

import math
import os
import time

from harness import IDS, StepFailed, find, plain
from .files import message_box
from .day_rows import cutoff_lowered, exported_table, overlap, rich_edit
from .steps import *  # noqa: F401,F403


def studiable_pane(s):
    """The status bar's studiable pane: the name of the current studiable."""
    panes = status_panes(s.listing())
    return panes[1] if panes else ""


def form_removal_current(s):
    """Operators > Form removal, OK: the studiable without the form is current (the status bar names it)
    and the next operator, Waviness + Roughness, filters it; the parameters of its roughness are those of
    the surface, not of the fitted form."""
    open_surface(s, "bowl", nx=120, ny=90,
                 height=lambda i, j: 0.0004 * ((i - 60) ** 2 + (j - 45) ** 2) + 0.2 * math.sin(i / 3.0) * math.cos(j / 4.0))
    with step(s, "Operators > Form removal, OK: the status bar names the studiable without the form"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Operators", "ID_OP_FORM_REMOVAL")
        answer_operator_dialog(s, before, "Operator: Form removal", "form-removal-dialog")
        s.wait("the form removed and the form alone in the bank", lambda l: len(bank_rows(s)) == 3, timeout=30)
        time.sleep(0.5)
        s.shot("form-removal-current")
        pane = studiable_pane(s)
        s.check("Form removed" in pane, f"the current studiable is {pane!r}")
    with step(s, "Operators > Waviness + Roughness, OK: it filters the studiable without the form"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Operators", "ID_OP_WAVINESS_ROUGHNESS")
        answer_operator_dialog(s, before, "Operator: Filtering Operator", "filtering-dialog")
        s.wait("the waviness and the roughness in the bank", lambda l: len(bank_rows(s)) == 5, timeout=30)
        time.sleep(0.5)
        s.shot("roughness-current")
        rows = bank_rows(s)
        # A derived row ends with the number of the row it was made from.
        removed = next((r.split(" : ")[0] for r in rows if "Form removed" in r), "?")
        roughness = next((r for r in rows if "Roughness" in r), "")
        s.check(roughness.endswith(f"({removed})"), f"the roughness is made from another row: {rows}")
        pane = studiable_pane(s)
        s.check("Roughness" in pane, f"the current studiable is {pane!r}")
    s.stop_program()


def text_lines(pixels, box):
    """The text lines in a box (x0, y0, x1, y1) of a picture (width, RGB bytes): runs of pixel rows that
    hold dark pixels, as (first row, last row)."""
    w, px = pixels
    x0, y0, x1, y1 = box
    lines, start = [], None
    for y in range(y0, y1):
        dark = any(max(px[3 * (y * w + x):3 * (y * w + x) + 3]) < 90 for x in range(x0, x1))
        if dark and start is None:
            start = y
        if not dark and start is not None:
            lines.append((start, y - 1))
            start = None
    if start is not None:
        lines.append((start, y1 - 1))
    return lines


def spectrum_cursor_and_delete(s):
    """Studies > Frequency Spectrum: before a point is chosen its results show no cursor text; a click in
    the spectrum adds the X and Y of the point. A click inside the frame activates it; Delete then says
    in the status bar how to delete the frame."""
    open_surface(s, "waves", nx=60, ny=45, height=lambda i, j: math.sin(i / 4.0) * math.cos(j / 5.0))
    area = page_view_rect(s)
    time.sleep(0.5)
    before = page_pixels(s, area)
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="spectrum-frame", pause=1.5)
    with step(s, "the spectrum's results show no cursor text before a point is chosen"):
        after = settled_pixels(s, area, before, changed=1000)
        w, px = after

        def chromatic(x, y):
            p = px[3 * (y * w + x):3 * (y * w + x) + 3]
            return max(p) - min(p) > 80
        # The spectrum's square: the new coloured pixels; its results list lies below it, the magnifier
        # at its right.
        where = []
        changed_frame_pixels(before, after, everywhere=True, where=where)
        new = [(x, y) for (x, y) in where if chromatic(x, y)]
        per_row = {}
        for x, y in new:
            per_row.setdefault(y, []).append(x)
        widest = max(len(v) for v in per_row.values())
        rows = sorted(y for y, v in per_row.items() if len(v) > widest // 2)  # the square's, not the magnifier's
        lefts, rights = sorted(min(per_row[y]) for y in rows), sorted(max(per_row[y]) for y in rows)
        square = (lefts[len(lefts) // 2], rows[0], rights[len(rights) // 2], rows[-1])
        results = (square[0] + 2, square[3] + 4, square[0] + (square[2] - square[0]) * 3 // 5, square[3] + 90)
        first = text_lines(after, results)
        s.shot("spectrum-no-point")
        s.check(len(first) == 4, f"the results show {len(first)} text lines before a point is chosen: {first} (square {square}, results {results})")
    with step(s, "a click in the spectrum away from its centre: the X and Y of the point show"):
        at = (area[0] + (square[0] + square[2]) // 2 + (square[2] - square[0]) // 5,
              area[1] + (square[1] + square[3]) // 2 - (square[3] - square[1]) // 5)
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        time.sleep(0.8)
        s.xdo("click", "1")
        time.sleep(1.0)
        chosen = text_lines(page_pixels(s, area), results)
        s.shot("spectrum-point-chosen")
        s.check(len(chosen) == 5, f"the results show {len(chosen)} text lines once a point is chosen: {chosen}")
    with step(s, "Delete inside the active spectrum frame: the status bar says how to delete it"):
        s.key("Delete")
        try:
            s.wait("the hint in the status bar", lambda l: "click the edge" in ((status_panes(l) or [""])[0]),
                   timeout=5)
        except StepFailed:
            pass
        s.shot("spectrum-delete-hint")
        panes = status_panes(s.listing())
        s.check(panes and "click the edge of this frame to select it" in panes[0], f"the status bar reads {panes}")
        s.check(len(text_lines(page_pixels(s, area), results)) == 5, "the frame changed on Delete")
    s.stop_program()


def pick_combo_entry(s, d, control, text):
    """Picks the entry of a dialog's combo box that reads text, by its keys."""
    def combo(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = find(w, id=IDS[control]) if w else []
        return (hits[0] if hits else None), (hits[0] if hits else {})
    items = s.wait(f"the list holding {text!r}", lambda l: (lambda i: i if text in i else None)(combo(l)[1].get("items", [])))
    s.click(combo(s.listing())[0])
    s.wait("the list open", lambda l: l.popups())
    s.key("Home", *["Down"] * items.index(text), "Return")
    s.wait(f"{text!r} chosen", lambda l: not l.popups() and combo(l)[1].get("text") == text, timeout=5)
    return items


def parameter_list_copy_all(s):
    """A profile 702 µm long, Studies > Parameters, then "Define a list of parameters" from the table's
    context menu: the new table says its 0.8 mm cut-off is lowered to half the profile; the family list
    is in English; "Copy all >>" on the roughness family copies at the table's cut-off with no box;
    after OK the table draws inside its frame in its own font."""
    open_surface(s, "short", nx=703, ny=1, height=lambda i, j: 0.3 * math.sin(i / 9.0) + 0.05 * math.sin(i / 2.1))
    area = page_view_rect(s)
    before = {w["xid"] for w in s.listing().windows()}
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="short-table", toolbar=False, pause=1.0)
    # Half the profile: the longest cut-off its Gaussian filter takes.
    cutoff_lowered(s, before, "0.8 mm", "0.351 mm")
    table, _ = rich_edit(s)
    at = ((table[0] + table[2]) // 2, (table[1] + table[3]) // 2)
    with step(s, "Illustrations > Text Block, moved under the table"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Illustrations", "ID_ILLUSTRATION_TEXT")
        block, _ = rich_edit(s, other_than=table)
        # Dragged by its top edge to 20 pixels under the table.
        grip = (block[0] + 40, block[1] - 4)
        goal = (table[0] + 40, table[3] + 24)
        s.xdo("mousemove", str(area[0] + 200), str(area[1] + area[3] - 60))
        s.xdo("click", "1")
        time.sleep(0.3)
        s.xdo("mousemove", str(grip[0]), str(grip[1]))
        time.sleep(0.1)
        s.xdo("mousedown", "1")
        time.sleep(0.1)
        for k in range(1, 11):
            s.xdo("mousemove", str(grip[0] + (goal[0] - grip[0]) * k // 10), str(grip[1] + (goal[1] - grip[1]) * k // 10))
            time.sleep(0.05)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        s.xdo("mousemove", str(goal[0] + 40), str(goal[1] + 20))
        s.xdo("click", "1")
        block, _ = rich_edit(s, other_than=table)
        s.shot("text-block-under-table")
        s.check(block[1] > table[3] and not overlap(block, table), f"the text block {block} is not under the table {table}")
    with step(s, "the table's context menu opens \"Define a list of parameters\"; its families are in English"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        time.sleep(0.5)
        before = {w["xid"] for w in s.listing().windows()}
        context_menu_pick(s, at, ["Up"], "short-table-context")
        d = dialog_titled(s, before, "Define a list of parameters")
        s.activate(d)
        families = pick_combo_entry(s, d, "IDC_PS_FAMILY", "Roughness Parameters")
        s.shot("parameter-list-roughness")
        french = [f for f in families if "Param\u00e8tres" in f or "\u00e8" in f]
        s.check(not french, f"the family list shows French text: {french}")
    with step(s, "\"Copy all >>\": the copies take the table's 0.351 mm, with no second box"):
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_PS_COPY_ALL"))
        time.sleep(1.5)
        boxes = [w for w in s.listing().windows() if w["xid"] not in before and plain(w.get("title", "")) == "Quorlands"]
        s.shot("copy-all-cutoff")
        s.check(not boxes, "a box came up: " + " ".join(e.get("text", "") for b in boxes for e in b["inside"]))
        s.activate(d)
        s.shot("parameter-list-copied")
        # The table's Ra was in the list already: Copy all lists each parameter once.
        chosen = dialog_control(s, d, "IDC_PS_SELECTED").get("rows", [])
        twice = sorted({n for n in chosen if chosen.count(n) > 1})
        s.check("Ra" in chosen and not twice, f"the chosen list holds {chosen}")
        close_dialog(s, d)
        time.sleep(1.0)
        s.shot("short-table-after")
    with step(s, "after the list edit the table holds its text, keeps its title's font and lies over no frame"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        grown, words = rich_edit(s, other_than=block)
        # The page scrolled down to the table's end: its editor, still shown, says by how much.
        s.xdo("mousemove", str(area[0] + area[2] - 120), str(area[1] + area[3] // 2))
        s.xdo("click", "--repeat", "12", "--delay", "60", "5")
        time.sleep(0.8)
        scrolled = s.wait("the page scrolled", lambda l: (lambda r: r if r[1] < grown[1] else None)(
            rich_edit(s, other_than=block)[0]))
        dy = scrolled[1] - grown[1]
        s.xdo("mousemove", str(block[0] + 40), str(block[1] + 20 + grown[3] - table[3] + dy))
        s.xdo("click", "1")
        moved, _ = rich_edit(s, other_than=scrolled)
        grown = scrolled
        s.shot("table-and-block-after")
        s.check(grown[3] - grown[1] > table[3] - table[1] + 200, f"the table {grown} did not grow with its list (it was {table})")
        s.check(not overlap(grown, moved), f"the table {grown} lies over the text block {moved}")
        s.check("Rq" in words and "Rrms" in words, f"the table reads {words[-200:]!r}")
        s.check("Gaussian filter, 0.351 mm" in words, f"the table reads {words[:400]!r}")
    s.stop_program()


def export_across_reopen(s):
    """File > Export Results into a new Text File... lists the columns in one order before and after the
    document is saved, closed and opened again: the order of the page's frames."""
    open_surface(s, "ridges", nx=64, ny=48, height=lambda i, j: math.sin(i / 5.0) + 0.3 * math.cos(j / 3.0))
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="export-spectrum", pause=1.0)
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="export-parameters", toolbar=False, pause=1.0)
    document = os.path.join(s.folders["docs"], "columns.qrl")
    with step(s, "the results exported, the document saved, closed and opened again, the results exported"):
        names, _ = exported_table(s, "before")
        type_file_name(s, document, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {document}", lambda l: os.path.exists(document))
        close_document(s)
        type_file_name(s, document, "File", "ID_FILE_OPEN")
        s.wait("the reopened bank", lambda l: len(bank_rows(s)) == 1, timeout=20)
        time.sleep(1.5)
        s.shot("export-reopened")
        again, _ = exported_table(s, "after")
        s.check("Sa" in names and len(names) > 8, f"the first export's columns are {names}")
        s.check(again == names, f"the columns moved: {names} before, {again} after")
    s.stop_program()


def language_french(s):
    """Options > Language > Français with no French translation installed: a box says the interface stays
    in English; the menu bar still reads in English."""
    start_to_main(s)
    with step(s, "Options > Language > Français: a box says no translation into it is installed"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.open_menu("Options")
        s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
        s.click(s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_FRENCH"])))
        box, text = message_box(s, before)
        s.shot("language-french-not-translated")
        s.check("No translation into Fran\u00e7ais is installed: the interface stays in English." in text,
                f"the box reads {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        titles = [plain(t["text"]) for t in s.listing().menu_titles()]
        s.check("File" in titles and "Options" in titles, f"the menu bar shows {titles}")
    s.stop_program()


def scene_boxes(path, shot_dir, stem):
    """The 3-D scenes on the pages of a PDF at 100 dpi: for each box of the scenes' background colour
    (standard colour 27), its page, place and how many pixels inside it are neither that colour nor white."""
    import subprocess
    base = os.path.join(shot_dir, stem)
    done = subprocess.run(["pdftoppm", "-r", "100", "-png", path, base], timeout=120, capture_output=True, text=True)
    if done.returncode != 0:
        raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
    found = []
    for page in sorted(os.path.join(shot_dir, f) for f in os.listdir(shot_dir) if f.startswith(stem) and f.endswith(".png")):
        found += [(os.path.basename(page), box, scene) for box, scene in page_scene_boxes(page)]
    return found


def page_scene_boxes(page):
    import subprocess
    raw = subprocess.run(["convert", page, "-depth", "8", "rgb:-"], capture_output=True, timeout=120).stdout
    width = int(subprocess.run(["identify", "-format", "%w", page], capture_output=True, timeout=60, text=True).stdout)
    height = len(raw) // (3 * width)

    def background(x, y):
        i = 3 * (y * width + x)
        return abs(raw[i] - 255) <= 6 and abs(raw[i + 1] - 232) <= 6 and abs(raw[i + 2] - 200) <= 6
    # Boxes: runs of rows holding the background colour, split where a row holds none of it.
    rows = [y for y in range(height) if sum(1 for x in range(0, width, 2) if background(x, y)) > 20]
    boxes, start, last = [], None, None
    for y in rows:
        if start is None:
            start = last = y
        elif y > last + 3:
            boxes.append((start, last))
            start = last = y
        else:
            last = y
    if start is not None:
        boxes.append((start, last))
    found = []
    for y0, y1 in boxes:
        xs = [x for y in range(y0, y1 + 1, 4) for x in range(0, width, 2) if background(x, y)]
        # Frames side by side: split the columns where the background is missing for a while.
        xs = sorted(set(xs))
        groups, g = [], [xs[0]]
        for x in xs[1:]:
            if x > g[-1] + 12:
                groups.append(g)
                g = [x]
            else:
                g.append(x)
        groups.append(g)
        for g in groups:
            x0, x1 = g[0], g[-1]
            if x1 - x0 < 40 or y1 - y0 < 40:
                continue
            scene = 0
            for y in range(y0, y1 + 1, 2):
                for x in range(x0, x1 + 1, 2):
                    i = 3 * (y * width + x)
                    if not background(x, y) and (raw[i], raw[i + 1], raw[i + 2]) != (255, 255, 255):
                        scene += 1
            found.append(((x0, y0, x1, y1), scene))
    return found


def print_two_scenes(s):
    """A page with two Continuous Axonometric frames, "High resolution" printing on: printed from the
    program while the second frame is live, and saved, applied as a template and printed without a
    display (--print): both frames of the printed page show their scene."""
    import subprocess
    docs = s.folders["docs"]
    data = os.path.join(docs, "hills.sdf")
    hills = lambda i, j: math.sin(i / 6.0) * math.cos(j / 5.0) + 0.02 * i
    write_surface(data, 50, 40, hills)
    open_surface(s, "hills", nx=50, ny=40, height=hills)
    area = page_view_rect(s)
    with step(s, "the surface's image frame selected with Tab and deleted with Del: the page has room for two scenes"):
        time.sleep(0.5)
        before = page_pixels(s, area)
        s.xdo("mousemove", str(area[0] + 200), str(area[1] + area[3] - 60))
        s.xdo("click", "1")
        time.sleep(0.3)
        s.key("Tab")
        time.sleep(0.3)
        s.key("Delete")
        s.wait("the image frame gone", lambda l: changed_frame_pixels(before, page_pixels(s, area)) > 2000)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0)
    study_frame(s, "ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric", toolbar=False, pause=2.0,
                title="a second Continuous Axonometric frame")
    with step(s, 'Options > "Metrological Preferences...": "High resolution" printing on "3D Preferences"'):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Options", "ID_METROLOGICAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        sheet_tab(s, d, "3D Preferences")
        s.click(dialog_control(s, d, "IDC_PRT_HIGH"), at_text=True)
        s.wait("High resolution checked", lambda l: dialog_control(s, d, "IDC_PRT_HIGH").get("checked"))
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.activate(s.wait_window(regex=MAIN))
    with step(s, "the second frame turned live with a double click, the page printed to PDF: both scenes print"):
        from .opengl import scene_box_in
        boxes = s.wait("the scenes on the page", lambda l: scene_box_in(s, area), timeout=20)
        s.xdo("mousemove", str(boxes[0] + 40), str(boxes[3] - 40))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        s.wait("the live openGl window", lambda l: any(w.get("visible", True) for w in
                                                       find(l.window(regex=MAIN) or {}, text="openGl window")), timeout=15)
        time.sleep(0.5)
        s.shot("second-scene-live")
        pdf = os.path.join(docs, "desktop-print.pdf")
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT")
        dialog = new_top_level(s, before, "the print dialog")
        s.activate(dialog)
        type_into(s, dialog, name_fields(dialog, pdf_only=True)[0], pdf)
        s.activate(dialog)
        s.key("Return")
        s.wait(f"the PDF {pdf} written to its end", lambda l: os.path.exists(pdf) and
               b"%%EOF" in open(pdf, "rb").read()[-1024:], timeout=60)
        time.sleep(1.0)
        s.shot("desktop-printed")
        found = scene_boxes(pdf, s.dir, "desktop-page")
        s.check(len(found) == 2, f"the printed pages show the 3-D frames {found}")
        empty = [box for box in found if box[2] < 300]
        s.check(not empty, f"3-D frames printed empty: {empty} of {found}")
    template = os.path.join(docs, "scenes.qrl")
    with step(s, "the page with the two 3-D frames saved as a document"):
        time.sleep(1.0)
        s.shot("two-scenes-page")
        type_file_name(s, template, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {template}", lambda l: os.path.exists(template))
    s.stop_program()
    big = os.path.join(docs, "big-hills.sdf")
    write_surface(big, 640, 480, lambda i, j: math.sin(i / 40.0) * math.cos(j / 33.0) + 0.002 * i)
    with step(s, "--apply-template ... --print without a display on a 640 x 480 surface: both frames print"):
        out = os.path.join(docs, "printed-big")
        os.makedirs(out, exist_ok=True)
        env = dict(s.env)
        env.pop("DISPLAY", None)
        run = subprocess.run([s.program, "--apply-template", template, "--data", big, "--print", "--output-dir", out],
                             env=env, capture_output=True, text=True, timeout=300)
        s.check(run.returncode == 0, f"the headless run ended with {run.returncode}: {run.stdout} {run.stderr[-400:]}")
        pdfs = [os.path.join(root, f) for root, _, files in os.walk(out) for f in files if f.endswith(".pdf")]
        s.check(pdfs, f"no PDF was printed: {run.stdout}")
        found = scene_boxes(pdfs[0], s.dir, "printed-big-page")
        s.check(len(found) == 2 and found[0][0] == found[1][0], f"the printed pages show the 3-D frames {found}")
        empty = [box for box in found if box[2] < 300]
        s.check(not empty, f"3-D frames printed empty: {empty} of {found}")
    with step(s, "--apply-template ... --print without a display: both frames print their scene"):
        out = os.path.join(docs, "printed")
        os.makedirs(out, exist_ok=True)
        env = dict(s.env)
        env.pop("DISPLAY", None)
        run = subprocess.run([s.program, "--apply-template", template, "--data", data, "--print", "--output-dir", out],
                             env=env, capture_output=True, text=True, timeout=180)
        s.check(run.returncode == 0, f"the headless run ended with {run.returncode}: {run.stdout} {run.stderr[-400:]}")
        pdfs = [os.path.join(root, f) for root, _, files in os.walk(out) for f in files if f.endswith(".pdf")]
        s.check(pdfs, f"no PDF was printed: {run.stdout}")
        found = scene_boxes(pdfs[0], s.dir, "printed-page")
        s.check(len(found) == 2 and found[0][0] == found[1][0], f"the printed pages show the 3-D frames {found}")
        empty = [box for box in found if box[2] < 300]
        s.check(not empty, f"3-D frames printed empty: {empty} of {found}")


def spiky(i, j):
    """A tilted 768 x 576 surface of waves with three spikes, as an interferometer leaves them."""
    spikes = {(100, 80): 60.0, (400, 300): -45.0, (700, 500): 30.0}
    return spikes.get((i, j), 0.002 * i + 0.001 * j + 0.3 * math.sin(i / 25.0) * math.cos(j / 18.0))


def contour_of_levelled(s):
    """Operators > Levelling..., then Studies > Contour Diagram on a 768 x 576 surface with three spikes:
    the diagram draws the levels of the levelled surface, not a dark square with a few dots."""
    open_surface(s, "spiky", nx=768, ny=576, height=spiky)
    with step(s, "Operators > Levelling..., OK"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Operators", "ID_OP_LEVELLING")
        close_dialog(s, dialog_titled(s, before, "Operator: Levelling"))
        s.wait("the levelled surface in the bank", lambda l: len(bank_rows(s)) == 2, timeout=60)
    area = page_view_rect(s)
    time.sleep(1.0)
    before = page_pixels(s, area)
    study_frame(s, "ID_STUDIES_CONTOUR_DIAGRAM", "Contour Diagram", shot="contour-levelled", pause=2.0)
    with step(s, "the contour diagram of the levelled surface shows its levels"):
        after = settled_pixels(s, area, before, changed=1000)
        where = []
        changed_frame_pixels(before, after, everywhere=True, where=where)
        w, px = after
        levels = sum(1 for (x, y) in where if max(px[3 * (y * w + x):3 * (y * w + x) + 3]) -
                     min(px[3 * (y * w + x):3 * (y * w + x) + 3]) > 80)
        s.shot("contour-levels")
        s.check(levels > 3000, f"the diagram shows {levels} pixels of coloured levels")
    s.stop_program()
