"""What the whole day met besides its own steps: frames laid out on the page, a wrinkle frame's
exported results before any measurement, a parameter table on a profile shorter than its cut-off,
templates on a folder, the Illustrations menu, and where mini-macros and dialogs go."""

import math
import os
import time

from harness import IDS, StepFailed, find, plain
from .files import message_box
from .steps import *  # noqa: F401,F403


def rich_edit(s, other_than=None):
    """The rectangle and text of the text frame being edited on the page (a new text frame is), once
    it is not at the rectangle other_than."""
    def box(e):
        r = e["rect"]
        return (r["x"], r["y"], r["x"] + r["w"], r["y"] + r["h"])

    def hit(l):
        main = l.window(regex=MAIN)
        edits = [e for e in (main or {}).get("inside", []) if e.get("class") == "RichEdit20W"
                 and box(e) != other_than]
        return edits[-1] if edits else None
    e = s.wait("the text frame's editor on the page", hit)
    return box(e), e.get("text", "")


def cutoff_lowered(s, before, wanted, used):
    """The box a new parameter table puts up when its studiable is too short for the remembered
    cut-off: it names the cut-off wanted and the one the table uses; Return closes it."""
    box, text = message_box(s, before)
    s.shot("cutoff-lowered")
    s.check(f"{wanted} is too long" in text and f"use {used}" in text, f"the box reads {text!r}")
    s.activate(box)
    s.key("Return")
    s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    return text


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def exported_table(s, stem):
    """File > Export Results into a new Text File...: the names row and the values row of the table."""
    docs = s.folders["docs"]
    before = {w["xid"] for w in s.listing().windows()}
    s.activate(s.listing().window(regex=MAIN))
    type_file_name(s, os.path.join(docs, stem), "File", "ID_EXPORT_RESULTS_NEW_FILE")
    timed = dialog_titled(s, before, "Information about CSV export")
    s.wait_gone("the timed message", lambda l: any(w["xid"] == timed["xid"] for w in l.windows()), timeout=10)
    name = next(f for f in sorted(os.listdir(docs)) if f.startswith(stem) and ".part" not in f)
    raw = open(os.path.join(docs, name), "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
    rows = [[p.strip() for p in line.replace(";", "\t").replace(",", "\t").split("\t")]
            for line in text.replace("\0", "").splitlines() if line.strip()]
    return rows[1], rows[-1]


def day_pages(s):
    """Frames a user adds to a page: Studies > Parameters and Illustrations > Text Block take free
    places beside the surface's image ("next available slot" is the default); a wrinkle frame never
    measured exports stars, not zeros; a 10 µm profile's parameter table lowers the cut-off to what the
    profile holds, says so, and computes at it."""
    main = start_to_main(s)
    view = page_view_rect(s)
    empty = page_pixels(s, view)
    open_surface_file(s, "page", 40, 30, lambda i, j: 0.3 * math.sin(i / 3.0) * math.cos(j / 4.0))
    with step(s, "Studies > Parameters and Illustrations > Text Block: beside the image, not over it"):
        time.sleep(0.5)
        where = []
        changed_frame_pixels(empty, page_pixels(s, view), everywhere=True, where=where)
        if not where:
            raise StepFailed("the surface's image frame drew nothing")
        image = (view[0] + min(p[0] for p in where), view[1] + min(p[1] for p in where),
                 view[0] + max(p[0] for p in where), view[1] + max(p[1] for p in where))
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_PARAMETERS")
        table, _ = rich_edit(s)
        s.choose("Illustrations", "ID_ILLUSTRATION_TEXT")
        time.sleep(0.5)
        text, _ = rich_edit(s, other_than=table)
        s.shot("frames-placed")
        s.check(not overlap(table, image), f"the parameter table {table} lies over the image {image}")
        s.check(not overlap(text, image), f"the text block {text} lies over the image {image}")
        s.check(not overlap(text, table), f"the text block {text} lies over the parameter table {table}")
    with step(s, "Studies > Measurement of a wrinkle, never measured: its results export as stars, not zeros"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_WRINKLE")
        time.sleep(0.8)
        s.shot("wrinkle-new")
        names, values = exported_table(s, "wrinkle")
        wrinkle = {n: v for n, v in zip(names, values) if n in ("Horizontal Area", "Developed Area", "Depth", "Volume",
                                                              "Perimeter")}
        s.check(wrinkle and all(v == "*****" for v in wrinkle.values()), f"the wrinkle exports {wrinkle}")
    profile = os.path.join(s.folders["docs"], "short.sdf")
    write_surface(profile, 11, 1, lambda i, j: 0.2 * math.sin(i))
    open_studiable_file(s, "short", profile)
    with step(s, "a 10 µm profile, Studies > Parameters: a box says the 0.8 mm cut-off is lowered to half the "
                 "profile, at which the table computes"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Studies", "ID_STUDIES_PARAMETERS")
        cutoff_lowered(s, before, "0.8 mm", "5 µm")
        time.sleep(0.5)
        _, words = rich_edit(s)
        s.shot("short-profile-parameters")
        s.check("Gaussian filter, 5 µm" in words, f"the table reads {words[-300:]!r}")
        s.check("Ra" in words and "= *****" not in words, f"the table computes nothing: {words[-300:]!r}")
    s.stop_program()


def day_folders(s):
    """Where a user's things go and what the File and Illustrations menus offer: the first Open a
    Studiable dialog starts at home, not in the program's folder; a mini-macro is written in the
    user's data folder; Illustrations offers "Results table"; Apply a Template on a Directory on a
    modified document asks Yes, No or Cancel."""
    home = s.folders["home"]
    program_parent = os.path.dirname(os.path.dirname(os.path.abspath(s.program)))
    start_to_main(s)
    with step(s, "Ctrl+Shift+O: the dialog starts at home"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+shift+o")
        d, _ = file_dialog(s, before)
        s.shot("open-studiable-first")
        texts = [e.get("text", "") for e in d["inside"]]
        s.check(any(t.rstrip("/") == home for t in texts),
                f"the dialog looks in {[t for t in texts if t.startswith('/')]}, not {home}")
        s.key("Escape")
        s.wait_gone("the dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
    open_surface_file(s, "folders", 30, 20, lambda i, j: 0.05 * i + 0.2 * math.sin(j))
    with step(s, "Operators > Levelling..., OK"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Operators", "ID_OP_LEVELLING")
        close_dialog(s, dialog_titled(s, before, "Operator: Levelling"))
        s.wait("the levelled surface in the bank", lambda l: len(bank_rows(s)) == 2)
    name = "Day check %d" % os.getpid()
    with step(s, "Mini-macro > Save the current document as a mini-macro...: in the user's data folder"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Mini-macro", "ID_SAVE_AS_MINI_MACRO")
        d = dialog_titled(s, before, "Save as a mini-macro")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_MINI_MACRO_NAME"), name)
        close_dialog(s, d)
        mine = os.path.join(home, ".local", "share", "quorlands", "MiniMacro", "Surface", name + ".qrl")
        beside = os.path.join(program_parent, "MiniMacro", "Surface", name + ".qrl")
        s.wait("the mini-macro's file", lambda l: os.path.exists(mine) or os.path.exists(beside))
        s.check(os.path.exists(mine), f"the mini-macro is not in the user's data folder ({mine})")
        s.check(not os.path.exists(beside), f"the mini-macro was written beside the program ({beside})")
        if os.path.exists(beside):
            os.remove(beside)
    with step(s, 'Illustrations offers "Results table"'):
        s.open_menu("Illustrations")
        s.wait("the Illustrations items", lambda l: l.item(id=IDS["ID_ILLUSTRATION_TEXT"]))
        item = s.listing().item(id=IDS["ID_ILLUSTRATION_RESULTS_TABLE"])
        s.shot("illustrations-menu")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(item is not None and plain(item["text"]) == "Results table",
                f"the item reads {plain(item['text']) if item else None!r}")
    with step(s, "Ctrl+Shift+T on the modified document asks Yes, No or Cancel; Cancel changes nothing"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+shift+t")
        box, text = message_box(s, before)
        s.shot("template-directory-question")
        buttons = [plain(e.get("text", "")) for e in box["inside"] if plain(e.get("text", "")) in
                   ("Yes", "No", "Cancel", "OK")]
        s.check(buttons == ["Yes", "No", "Cancel"], f"the question {text!r} offers {buttons}")
        s.activate(box)
        s.key("Escape")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    s.stop_program()
