"""What a user's third day met: the corrected surface stays current after a form removal, the contour
diagram of a levelled surface, 3-D frames printed without a display, a parameter table after "Copy all
>>", the results export across save and reopen, Delete inside a study frame, the spectrum's cursor
text, and the language choices."""

import math
import os
import time

from harness import IDS, StepFailed, center, find, plain
from .files import message_box
from .day_rows import exported_table, overlap, rich_edit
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
    context menu: the family list is in English; "Copy all >>" on the roughness family says why the
    copies' cut-off is not the one asked for; after OK the table draws inside its frame in its own font."""
    open_surface(s, "short", nx=703, ny=1, height=lambda i, j: 0.3 * math.sin(i / 9.0) + 0.05 * math.sin(i / 2.1))
    area = page_view_rect(s)
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="short-table", toolbar=False, pause=1.0)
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
    with step(s, "\"Copy all >>\": a box says which cut-off the copies use and why"):
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_PS_COPY_ALL"))
        box, text = message_box(s, before)
        s.shot("copy-all-cutoff")
        # Half the profile: the longest cut-off its Gaussian filter takes.
        s.check("0.8 mm is too long" in text and "the copied parameters use 0.351 mm" in text, f"the box reads {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.activate(d)
        s.shot("parameter-list-copied")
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
