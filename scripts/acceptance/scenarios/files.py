"""Documents and studiables in and out: files, printing, the bank and the explorer."""

import csv
import math
import os
import shutil
import struct
import subprocess
import time

from harness import IDS, StepFailed, find, plain
from .steps import *  # noqa: F401,F403


def documents(s):
    """New, Save As to a typed name, Close, Open through the dialog and through the recent files."""
    path = os.path.join(s.folders["docs"], "acceptance.qrl")
    start_to_main(s)
    with step(s, "File > New"):
        s.choose("File", "ID_FILE_NEW")
        s.wait("an untitled document", lambda l: l.window(regex=r"^Untitled" + MAIN))
    with step(s, "File > Save As to a typed name"):
        type_file_name(s, path, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {path}", lambda l: os.path.exists(path))
        title_is(s, r"^acceptance(\.qrl)?" + MAIN, "the saved document's title")
        s.shot("saved")
    with step(s, "the document closed"):
        close_document(s)
    with step(s, "File > Open through the dialog"):
        type_file_name(s, path, "File", "ID_FILE_OPEN")
        title_is(s, r"^acceptance(\.qrl)?" + MAIN, "the reopened document's title")
        s.shot("reopened")
        close_document(s)
    with step(s, "File > recent file"):
        s.open_menu("File")
        recent = s.wait("the document in the recent-file list", lambda l: l.item(regex=r"acceptance\.qrl"))
        s.shot("recent-files")
        if not recent["enabled"]:
            raise StepFailed(f"the recent file {recent['text']!r} is greyed")
        s.click(recent)
        title_is(s, r"^acceptance(\.qrl)?" + MAIN, "the reopened document's title")
    with step(s, "Ctrl+N makes a new document"):
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+n")
        s.wait("an untitled document", lambda l: l.window(regex=r"^Untitled" + MAIN))
    template = os.path.join(s.folders["docs"], "template.qrl")
    open_surface_file(s, "template-source")
    with step(s, "the document with its surface saved as the template"):
        type_file_name(s, template, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {template}", lambda l: os.path.exists(template))
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+n")
        s.wait("an untitled document", lambda l: l.window(regex=r"^Untitled" + MAIN))
    open_surface_file(s, "new-data", nx=20, ny=10)
    with step(s, "Ctrl+T: the template picked in its open dialog replays on the new surface"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+t")
        # The new surface's frames are not saved: the save question comes first, and No goes on.
        answer_save_question(s, before, "No", "template-save-question")
        d, edit = file_dialog(s, before)
        s.check("template" in d.get("title", ""), f"the open dialog is titled {d.get('title')!r}")
        s.shot("template-dialog")
        type_into(s, d, edit, template)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        title_is(s, r"^template", "the title after the template was applied")
        # The template's operators replay after the title changes: the bank settles a moment later.
        s.wait("the bank to hold the new data and not the template's source",
               lambda l: (lambda rows: any("new-data" in r for r in rows) and
                          not any("template-source" in r for r in rows))(bank_rows(s)), timeout=30)
        s.shot("template-applied")


def printing(s):
    """Page Setup, Print Preview, and Print to a PDF file without a printer."""
    pdf = os.path.join(s.folders["docs"], "printed.pdf")
    start_to_main(s)
    with step(s, "File > Print Preview and its close"):
        before = main_title(s)
        s.choose("File", "ID_FILE_PRINT_PREVIEW")
        close = s.wait("the preview's Close button", lambda l: l.window(regex=MAIN) and find(l.window(regex=MAIN), text="Close"))
        s.shot("print-preview")
        s.click(close[0])
        s.wait("the page view back", lambda l: l.window(regex=MAIN) and not find(l.window(regex=MAIN), text="Close"))
        s.check(main_title(s) == before, f"the title changed from {before!r} to {main_title(s)!r}")
    with step(s, "File > Page Setup turned to landscape"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT_SETUP")
        setup = new_top_level(s, before, "the page setup dialog")
        s.activate(setup)
        landscape = s.wait("the Landscape choice", lambda l: find(l.window(setup.get("title")) or {}, regex="Landscape"))
        s.click(landscape[0], at_text=True)
        s.shot("page-setup")
        ok = find(s.listing().window(setup.get("title")) or {}, text="OK")
        if not ok:
            raise StepFailed("no OK button in the page setup dialog")
        s.click(ok[0])
        s.wait_gone("the page setup dialog", lambda l: any(w["xid"] == setup["xid"] for w in l.windows()))
    with step(s, "File > Print to a PDF file"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_PRINT")
        dialog = new_top_level(s, before, "the print dialog")
        s.activate(dialog)
        s.shot("print-dialog")
        # The print dialog may take the file name, or a file dialog may ask for it after OK.
        for turn in range(3):
            edits = name_fields(dialog, pdf_only=turn == 0)
            if edits:
                type_into(s, dialog, edits[0], pdf)
            s.shot("print-named")
            s.activate(dialog)
            s.key("Return")
            s.wait_gone("the print dialog", lambda l: any(w["xid"] == dialog["xid"] for w in l.windows()))
            nxt = [w for w in s.listing().windows() if w["xid"] not in before]
            if not nxt:
                break
            dialog = nxt[0]
        s.wait(f"the PDF {pdf}", lambda l: os.path.exists(pdf) and os.path.getsize(pdf) > 0, timeout=20)
    with step(s, "the PDF rasterised is not blank"):
        page, spread = rough_first_page(s, pdf, "printed")
        if spread <= 0.0:
            raise StepFailed("the printed page is blank")
        size = subprocess.run(["identify", "-format", "%w %h", page],
                              capture_output=True, text=True, timeout=30).stdout.split()
        s.check(len(size) == 2 and int(size[0]) > int(size[1]), f"the page is not landscape after Page Setup ({size})")


def studiables(s):
    """File > Open a Studiable... by its shortcut and by the menu: surface files the scenario writes,
    chosen in the open dialog with preview, come into the bank window as rows."""
    files = [os.path.join(s.folders["docs"], name) for name in ("first.sdf", "second.sdf")]
    for f in files:
        write_surface(f)
    start_to_main(s)
    with step(s, "Ctrl+Shift+O opens the dialog and the chosen file comes into the bank"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+shift+o")
        d, edit = file_dialog(s, before)
        s.check(d.get("title") == "Open a studiable", f"the open dialog is titled {d.get('title')!r}")
        choose_file_type(s, d, "SDF - Surfaces")
        # To the folder, then the first file picked in the list: its preview comes. The field is found
        # again: the window manager may have moved the dialog since it appeared.
        type_into(s, d, current_name_field(s, d), s.folders["docs"] + "/")
        s.key("Return")
        view = s.wait("the file list", lambda l: next((e for w in l.windows() if w["xid"] == d["xid"]
                                                       for e in w["inside"] if e.get("name") == "treeView"), None))
        first_row = dict(view, rect={"x": view["rect"]["x"] + 10, "y": view["rect"]["y"] + 20, "w": 60, "h": 16})
        for attempt in range(3):  # the folder's listing may come after the first click
            s.click(first_row)
            try:
                s.wait("first.sdf selected", lambda l: any(e.get("name") == "fileNameEdit" and e.get("text") == "first.sdf"
                                                           for w in l.windows() if w["xid"] == d["xid"] for e in w["inside"]),
                       timeout=3)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        s.wait("the preview's kind text", lambda l: any(e.get("id") == IDS["IDC_PREVIEW_KIND"] and "Surface" in e.get("text", "")
                                                       for w in l.windows() if w["xid"] == d["xid"] for e in w["inside"]))
        s.shot("open-dialog")
        type_into(s, d, current_name_field(s, d), files[0])
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a row for first.sdf in the bank window", lambda l: any("first" in r for r in bank_rows(s)))
        s.shot("bank-one-row")
    with step(s, "File > Open a Studiable... adds a second row"):
        # The dialog comes back with the file type chosen last.
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_OPEN_STUDIABLE")
        d, _ = file_dialog(s, before)
        s.shot("file-dialog")
        type_into(s, d, current_name_field(s, d), files[1])
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a row for second.sdf in the bank window", lambda l: any("second" in r for r in bank_rows(s)))
        rows = bank_rows(s)
        s.check(len(rows) == 2, f"the bank window shows {len(rows)} rows: {rows}")
        s.shot("bank-two-rows")
    with step(s, "a row's tip comes over its picture"):
        lst = next(e for w in s.listing().windows() for e in find(w, id=IDS["IDC_BANK_LIST"]))
        r = lst["rect"]
        before = {t["xid"] for t in s.listing().tips()}
        s.xdo("mousemove", str(r["x"] + 90), str(r["y"] + 30))
        time.sleep(0.2)
        s.xdo("mousemove", str(r["x"] + 92), str(r["y"] + 32))
        tip = new_tip(s, before, "the tip of the first row", timeout=5)
        s.shot("bank-row-tip")
    with step(s, "a click on the second row selects it"):
        s.xdo("mousemove", str(r["x"] + 200), str(r["y"] + 60 + 30))
        # The tip lies over the second row until the move reaches the list; a click before that lands on it.
        s.wait_gone("the first row's tip", lambda l: any(w["xid"] == tip["xid"] for w in l.tips()))
        s.xdo("click", "1")
        s.wait("the second row selected", lambda l: any(e.get("selected") == 1 for w in l.windows()
                                                        for e in find(w, id=IDS["IDC_BANK_LIST"])))
        s.shot("bank-second-row-selected")


def import_export(s):
    """A heights-only profile opened through Ctrl+Shift+O asks its size in its dialog, answered by keys;
    File > Save the Studiable... writes it again, as text after the ASCII layout question and as UA2."""
    ua2 = os.path.join(s.folders["docs"], "track.ua2")
    with open(ua2, "w") as f:
        f.write("\r\n" + ",\r\n".join(f"{(k * 7 % 11) * 0.1:.6f}" for k in range(40)) + "\r\n")
    start_to_main(s)
    with step(s, "Ctrl+Shift+O opens a UA2 profile after its size is typed"):
        q = open_asking(s, ua2, "UA2 - UBM Ascii Profiles", "Definition of the studiable size")
        s.shot("size-question")
        s.click(dialog_control(s, q, "IDC_BMP_X_SIZE"))
        s.key("ctrl+a")
        s.type("4")
        s.key("Tab")
        s.key("Return")
        s.wait_gone("the size question", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a row for track.ua2 in the bank window", lambda l: any("track" in r for r in bank_rows(s)))
        s.shot("bank-profile")
    with step(s, "Ctrl+Shift+S as text asks the ASCII layout, then writes the file"):
        txt = os.path.join(s.folders["docs"], "track-out.txt")
        seen = through_file_dialog(s, lambda: s.key("ctrl+shift+s"), "TXT - Ascii Profiles", txt, "save-dialog")
        q = dialog_titled(s, seen, "Exporting to an ASCII data file")
        s.activate(q)
        s.shot("ascii-export-question")
        s.key("Return")
        s.wait("the text file", lambda l: os.path.exists(txt) and os.path.getsize(txt) > 0)
    with step(s, "the text export starts with its data and opens again through the ASCII import question"):
        with open(txt, encoding="latin-1") as f:
            first = f.readline()
        s.check(numbers_of(txt)[:1] == [first.strip()], f"the text export starts with {first!r}")
        count = len(bank_rows(s))
        q = open_asking(s, txt, "TXT - Generic ASCII Format", "Importing an ASCII data file")
        s.shot("ascii-import-of-export")
        s.key("Return")
        s.wait_gone("the ASCII question", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a row for the text read back", lambda l: len(bank_rows(s)) == count + 1)
    with step(s, "File > Save the Studiable... writes a UA2 file"):
        out = os.path.join(s.folders["docs"], "track-out.ua2")
        through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "UA2 - UBM Ascii Profiles", out)
        s.wait("the UA2 file", lambda l: os.path.exists(out) and os.path.getsize(out) > 0)
        with open(out) as f:
            lines = [x for x in f.read().split("\n") if x.strip()]
        s.check(len(lines) == 40, f"the UA2 file holds {len(lines)} values")
    with step(s, "Save the Studiable... as SMD asks the export sheet; Return on a page writes the file"):
        smd = os.path.join(s.folders["docs"], "track-out.smd")
        seen = through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "SMD - ISO 5436-2 profiles", smd)
        q = dialog_titled(s, seen, "Export ISO 5436-2")
        s.activate(q)
        s.click(dialog_control(s, q, "IDC_SMD_TIME_CHECK"), at_text=True)
        s.shot("smd-export-sheet")
        s.key("Return")
        s.wait_gone("the export sheet", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("the SMD file", lambda l: os.path.exists(smd) and os.path.getsize(smd) > 0)
        with open(smd, "rb") as f:
            head = f.read().decode("latin-1")
        s.check("\r\nTIME " in head, "the SMD file has no TIME line")
    with step(s, "a generic text file asks its organisation, chosen by keys"):
        data = os.path.join(s.folders["docs"], "heights.txt")
        with open(data, "w") as f:
            f.write("\n".join(f"{(k * 5 % 13) * 0.2:.3f}" for k in range(30)) + "\n")
        q = open_asking(s, data, "TXT - Generic ASCII Format", "Importing an ASCII data file")
        # The organisation radios are one group: the arrow moves from "Unknown" to the heights-only profile.
        s.click(dialog_control(s, q, "IDC_ASCII_UNKNOWN"))
        s.key("Down")
        s.shot("ascii-import-question")
        s.key("Return")
        s.wait_gone("the ASCII question", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a row for heights.txt in the bank window", lambda l: any("heights" in r for r in bank_rows(s)))
        s.shot("bank-two-profiles")
    with step(s, "the toolbar's Import from BMP turns a bitmap into a studiable"):
        bmp = os.path.join(s.folders["docs"], "photo.bmp")
        write_grey_bitmap(bmp)
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        bar = next(e for e in find(main, id=IDS["AFX_IDW_TOOLBAR"]))
        before = {w["xid"] for w in s.listing().windows()}
        # The fourth button: three buttons of 28 pixels and the bar's edge before it.
        r = bar["rect"]
        s.xdo("mousemove", str(r["x"] + 4 + 28 * 3 + 14), str(r["y"] + r["h"] // 2))
        time.sleep(0.2)
        s.xdo("click", "1")
        d, _ = file_dialog(s, before)
        type_into(s, d, current_name_field(s, d), bmp[:-4])
        s.key("Return")
        rgb = dialog_titled(s, before | {d["xid"]}, "RGB conversion")
        s.activate(rgb)
        s.key("Return")
        s.wait_gone("the RGB conversion", lambda l: any(w["xid"] == rgb["xid"] for w in l.windows()))
        q = dialog_titled(s, before | {d["xid"], rgb["xid"]}, "Import from image file")
        s.activate(q)
        s.shot("picture-import-question")
        s.key("Return")
        s.wait_gone("the picture import question", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a row for photo.bmp in the bank window", lambda l: any("photo" in r for r in bank_rows(s)))
        s.shot("bank-picture")


def absolute_axes(s):
    """With "Ask the user" stored for absolute axes, opening a surface shows "Absolute axes": Escape
    cancels the load; the Y and Z boxes ticked and OK load it."""
    path = os.path.join(s.folders["docs"], "offsets.sdf")
    write_surface(path)
    os.makedirs(s.folders["registry"], exist_ok=True)
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\Prefs]\n"
                "\"nAbsoluteAxesOperation\"=dword:00000002\n")
    start_to_main(s)
    with step(s, "the load asks, and Escape cancels it"):
        q = open_asking(s, path, "SDF - Surfaces", "Absolute axes")
        s.shot("absolute-axes")
        offset = dialog_control(s, q, "IDC_AAX_X_OFFSET", enabled=False)
        s.check(not offset.get("enabled", 1), "the X offset can be edited while loading")
        s.key("Escape")
        s.wait_gone("the absolute axes dialog", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        time.sleep(0.5)
        s.check(not bank_rows(s), f"the cancelled load left rows {bank_rows(s)}")
    with step(s, "the Y and Z boxes ticked and OK load the surface"):
        q = open_asking(s, path, "SDF - Surfaces", "Absolute axes")
        s.click(dialog_control(s, q, "IDC_AAX_Y_ABSOLUTE"))
        s.click(dialog_control(s, q, "IDC_AAX_Z_ABSOLUTE"))
        s.shot("absolute-axes-ticked")
        s.click(dialog_control(s, q, "IDOK"))
        s.wait_gone("the absolute axes dialog", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a row for offsets.sdf in the bank window", lambda l: any("offsets" in r for r in bank_rows(s)))


def fusion_and_parameters(s):
    """A "/DEBUG" run: a file that holds a topography and its reflection asks how to fuse them, answered
    with "Replace by 0" and the reflection kept; Options > "[debug] Test new 3D parameters dialog..."
    shows the parameter tree, walked by keys."""
    start_to_main(s, "/DEBUG")
    with step(s, "Ctrl+Shift+O of a file with its reflection asks the fusion; Proceed adds both"):
        path = os.path.join(s.folders["docs"], "confocal.sip")
        write_confocal_file(path)
        count = len(bank_rows(s))
        q = open_asking(s, path, "SIP - ", "Fusion of the topography and reflection data")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(q["xid"]) == int(main["xid"], 0),
                "the fusion dialog is not transient for the main window")
        s.click(dialog_control(s, q, "IDC_FUS_ZERO"), at_text=True)
        s.click(dialog_control(s, q, "IDC_FUS_INSERT"), at_text=True)
        s.shot("fusion-dialog")
        close_dialog(s, q)
        s.wait("two more rows in the bank window", lambda l: len(bank_rows(s)) == count + 2)
        s.shot("bank-topography-and-reflection")
    with step(s, "Options > [debug] Test new 3D parameters dialog... shows the tree; keys select Sq"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_TEST_3D_PARAMETERS")
        d = dialog_titled(s, before, "Configuration of 3D parameters")
        s.activate(d)
        s.click(dialog_control(s, d, "IDC_P3D_TREE"))
        s.key("Home")
        s.key("Down")
        s.key("Down")

        def symbol(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_P3D_SYMBOL"]) if w else []
            return (hits[0].get("text") or "") if hits else ""
        s.wait("the symbol of Sq", lambda l: symbol(l) == "Sq")
        s.shot("parameters-3d-dialog")
        close_dialog(s, d)


def bank_window(s):
    """A surface opened: a right click on its bank row opens the row's menu, whose Rename... opens the
    renaming dialog where a typed name becomes the row's; a double click on the caption places the
    window beside the page; F12 keeps a row a frame shows; the Delete key on the row asks first and
    deletes on Yes."""
    open_uneven_surface(s)
    with step(s, "a right click on the row opens its menu; Rename... and a typed name rename it"):
        r = bank_list(s)["rect"]
        at = (r["x"] + 100, r["y"] + 30)
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.1)
        s.xdo("click", "3")
        rename = s.wait("the Rename item", lambda l: l.item(id=IDS["ID_RENAME_STUDIABLE"]), timeout=10)
        s.shot("bank-context-menu")
        s.click(rename)
        d = dialog_titled(s, before, "Rename current studiable")
        s.activate(d)
        field = dialog_control(s, d, "IDC_RENAME_NEW_NAME")
        s.click(field)
        s.key("ctrl+a")
        s.type("mine")
        time.sleep(0.2)
        s.shot("renaming-dialog")
        s.key("Return")
        s.wait("the row named mine", lambda l: any("mine" in row for row in bank_rows(s)), timeout=10)
        s.shot("bank-renamed")
    with step(s, "a double click on the bank's caption places it beside the page: it takes another width"):
        r = bank_list(s)["rect"]
        s.xdo("mousemove", str(r["x"] + 60), str(r["y"] - 9))
        time.sleep(0.2)
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        s.wait("the bank's new width", lambda l: bank_list(s)["rect"]["w"] != r["w"], timeout=5)
        s.check(bank_list(s)["rect"]["x"] + bank_list(s)["rect"]["w"] <= 1600, "the bank window left the screen")
        s.shot("bank-placed")
    with step(s, "F12 keeps the row the page shows"):
        s.activate(s.listing().window(regex=MAIN))
        s.key("F12")
        time.sleep(0.5)
        s.check(len(bank_rows(s)) == 1, f"the rows are {bank_rows(s)}")
    with step(s, "the Delete key on the row asks first; Yes deletes it"):
        r = bank_list(s)["rect"]
        s.xdo("mousemove", str(r["x"] + 100), str(r["y"] + 30))
        s.xdo("click", "1")
        time.sleep(0.2)
        before = {w["xid"] for w in s.listing().windows()}
        s.key("Delete")
        box = s.wait("the question", lambda l: next((w for w in l.windows() if w["xid"] not in before), None))
        s.shot("delete-question")
        s.activate(box)
        s.key("Return")
        s.wait("no row left", lambda l: not bank_rows(s), timeout=10)


def docked_explorer(s):
    """Five surface files in the desktop folder: Bank > Explorer of Studiables (43121) shows the docked
    explorer opened there; the "*.*" filter lists the five with their thumbnails; a double click on
    one loads it into the bank."""
    desktop = os.path.join(s.folders["home"], "Desktop")
    os.makedirs(desktop, exist_ok=True)
    for i, name in enumerate(("ridge", "valley", "plateau", "slope", "bump")):
        write_surface(os.path.join(desktop, name + ".sdf"), 16 + 4 * i, 12 + 2 * i)
    start_to_main(s)
    with step(s, "Explorer of Studiables from the Bank menu shows the docked explorer"):
        if explorer_entry(s, "IDC_EXPLORER_LIST"):
            # Shown from a first start: the command hides it, the next one shows it again.
            s.choose("Bank", "ID_STUDIABLE_EXPLORER")
            s.wait_gone("the docked explorer", lambda l: explorer_entry(s, "IDC_EXPLORER_LIST"))
        s.choose("Bank", "ID_STUDIABLE_EXPLORER")
        s.wait("the docked explorer", lambda l: explorer_entry(s, "IDC_EXPLORER_LIST"))
        s.shot("docked-explorer-shown")
    with step(s, "the *.* filter lists the five files of the desktop folder"):
        s.click(explorer_entry(s, "IDC_EXPLORER_FILTER"))
        time.sleep(0.4)
        s.type("*")
        s.key("Return")
        s.wait("five files listed", lambda l: len((explorer_entry(s, "IDC_EXPLORER_LIST") or {}).get("rows", [])) == 5,
               timeout=10)
        time.sleep(2)
        s.shot("docked-explorer-files")
    with step(s, "a double click on a file loads it into the bank"):
        cell = explorer_entry(s, "IDC_EXPLORER_LIST")["cells"][0]
        s.xdo("mousemove", str(cell["x"] + cell["w"] // 2), str(cell["y"] + 20))
        time.sleep(0.2)
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        s.wait("a row in the bank", lambda l: len(bank_rows(s)) == 1, timeout=15)
        s.shot("docked-explorer-loaded")


def write_foreign_image(path, n=24):
    """Another maker's AFM image: a version-3 NanoScope file of one height image (n x n samples)."""
    head = ("\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n"
            "\\*Ciao image list\r\n\\Data offset: 4096\r\n"
            f"\\Samps/line: {n}\r\n\\Number of lines: {n}\r\n\\Scan Size: 1 1 ~m\r\n"
            "\\@2:Image Data: S [X] \"Height\"\r\n\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n"
            "\\*File list end\r\n").encode("latin-1")
    data = b"".join(struct.pack("<h", (i * 37 + j * 11) % 500 - 250) for j in range(n) for i in range(n))
    with open(path, "wb") as f:
        f.write(head.ljust(4096, b"\0") + data)


def write_cut_nanoscope(path, n=8):
    """A NanoScope file whose header lists an amplitude error, a phase and a height image, the height
    image running past the end of the file."""
    scales = {"Amplitude Error": "[Sens. Amplitude Error] (0.04577637 mV/LSB) 2999.954 mV",
              "Phase": "[Sens. Phase] (0.005493164 \xba/LSB) 359.9945 \xba",
              "Height": "[Sens. Zsens] (0.001 V/LSB) 65.536 V"}
    head = ("\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n"
            "\\@Sens. Amplitude Error: V 1.000000 \r\n\\@Sens. Phase: V 1.000000 \r\n")
    for k, kind in enumerate(scales):
        head += (f"\\*Ciao image list\r\n\\Data offset: {4096 + k * n * n * 2}\r\n"
                 f"\\Samps/line: {n}\r\n\\Number of lines: {n}\r\n\\Scan Size: 1 1 ~m\r\n"
                 f"\\@2:Image Data: S [X] \"{kind}\"\r\n\\@2:Z scale: V {scales[kind]}\r\n")
    head += "\\*File list end\r\n"
    data = b"".join(struct.pack("<h", (i * 37 + j * 11 + 97 * k) % 500 - 250)
                    for k in range(3) for j in range(n) for i in range(n))
    with open(path, "wb") as f:
        f.write(head.encode("latin-1").ljust(4096, b"\0") + data[:-n])


def write_float_psia(path, n=16):
    """A PSIA TIFF of a later version, whose data tag holds 4-byte reals (not the 16-bit layers)."""
    header = bytearray(580)
    struct.pack_into("<ii", header, 100, n, n)
    struct.pack_into("<dddd", header, 140, 1.0, 1.0, 0.0, 0.0)
    struct.pack_into("<d", header, 220, 1.0)
    header[244:248] = "um".encode("utf-16-le")
    data = b"".join(struct.pack("<f", 0.001 * ((i + j) % 7)) for j in range(n) for i in range(n))
    entries = [(256, 4, 1, n), (257, 4, 1, n), (50432, 4, 1, 0x0E031301), (50433, 4, 1, 0x01000002),
               (50434, 1, len(data), None), (50435, 1, len(header), None)]
    ifd_end = 8 + 2 + 12 * len(entries) + 4
    blobs = {50434: data, 50435: bytes(header)}
    out = bytearray(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    at = ifd_end
    tail = b""
    for tag, typ, count, value in entries:
        if value is None:
            value = at
            at += len(blobs[tag])
            tail += blobs[tag]
        out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0) + tail
    with open(path, "wb") as f:
        f.write(out)


def message_box(s, before):
    """The program's message box that came up since `before`, and its texts."""
    box = s.wait("a message box", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                  plain(w.get("title", "")) == "Quorlands"), None))
    return box, " ".join(e.get("text", "") for e in box["inside"])


def numbers_of(path):
    """The lines of a text export that hold only numbers, as they stand."""
    rows = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.replace(",", " ").replace(";", " ").split()
            try:
                [float(p) for p in parts]
            except ValueError:
                continue
            if parts:
                rows.append(line.strip())
    return rows


def export_as_text(s, path, shot):
    seen = through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "TXT - Ascii Profiles", path)
    q = dialog_titled(s, seen, "Exporting to an ASCII data file")
    s.activate(q)
    s.shot(shot)
    s.key("Return")
    s.wait("the text file", lambda l: os.path.exists(path) and os.path.getsize(path) > 0)


def users_day_files(s):
    """A user's day with files: another maker's scan typed in the open dialog under the program's own
    type opens; a file of bytes nothing reads and a TIFF of 4-byte reals are refused with the file's name and
    the reason; a profile saved as ".pro" reopens with the samples it was saved with; the filter
    dialog's end-effect radios stay exclusive; a document reopens with the units it was saved in."""
    docs = s.folders["docs"]
    scan, notes, floats, cut = (os.path.join(docs, n) for n in ("scan.bin", "notes.bin", "floats.tif", "cut.bin"))
    write_foreign_image(scan)
    write_cut_nanoscope(cut)
    with open(notes, "wb") as f:  # bytes no reader knows
        f.write(b"QJNK" + bytes((k * 73 + 11) % 251 for k in range(2000)))
    write_float_psia(floats)
    start_to_main(s)

    def open_typed(path):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_OPEN_STUDIABLE")
        d, _ = file_dialog(s, before)
        type_into(s, d, current_name_field(s, d), path)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        return before | {d["xid"]}

    with step(s, "another maker's scan typed in the open dialog under the program's own type comes into the bank"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_OPEN_STUDIABLE")
        d, _ = file_dialog(s, before)
        combo = next((e for e in d["inside"] if e.get("name") == "fileTypeCombo"), {})
        s.check(combo.get("text", "").startswith("Quorlands"), f"the open dialog starts on {combo.get('text')!r}")
        s.shot("open-dialog-own-type")
        type_into(s, d, current_name_field(s, d), scan)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a row for scan.bin in the bank window", lambda l: any("scan" in r for r in bank_rows(s)))
        s.shot("bank-foreign-scan")
    for path, reason in ((notes, ("no reader recognises its format", "no studiable could be read from it")),
                         (floats, ("unsupported variant: PSIA sample size of 4 bytes",)),
                         # Its intact amplitude error never stands in for the cut heights.
                         (cut, ("file truncated: NanoScope image",))):
        name = os.path.basename(path)
        with step(s, f"{name} is refused with its name and the reason, and the bank stays as it was"):
            rows = bank_rows(s)
            seen = open_typed(path)
            box, text = message_box(s, seen)
            s.shot("refused-" + name.replace(".", "-"))
            s.check("Unexpected file format." in text, f"the message says {text!r}")
            s.check(name in text and any(r in text for r in reason),
                    f"the message {text!r} does not name {name} and {reason[0]!r}")
            s.activate(box)
            s.key("Return")
            s.wait_gone("the message box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
            s.check(bank_rows(s) == rows, f"the bank changed: {bank_rows(s)}")
    with step(s, "the cut NanoScope file as a batch step without a display: status 1, the reason printed"):
        env = dict(s.env)
        env.pop("DISPLAY", None)
        run = subprocess.run([s.program, "--apply-template", os.path.join(docs, "any.qrl"), "--data", cut, "--save",
                              "--export", "--output-dir", os.path.join(docs, "batch")], env=env, capture_output=True,
                             text=True, timeout=120)
        s.check(run.returncode == 1 and run.stdout.startswith(f'ERROR 1 "{cut}"') and "NanoScope image" in run.stdout,
                f"the batch step ended with {run.returncode}: {run.stdout!r}")

    ripple = os.path.join(docs, "ripple.sdf")
    write_surface(ripple, 2001, 1, lambda i, j: math.sin(2 * math.pi * i / 500) + 0.2 * math.sin(2 * math.pi * i / 4))
    open_studiable_file(s, "ripple", ripple)
    saved, first, back = (os.path.join(docs, n) for n in ("ripple.pro", "ripple-first.txt", "ripple-back.txt"))
    with step(s, "the profile saved as \".pro\" and reopened gives back the samples it was saved with"):
        export_as_text(s, first, "ascii-export-first")
        through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "PRO - Quorlands Profiles", saved)
        s.wait("the .pro file", lambda l: os.path.exists(saved) and os.path.getsize(saved) > 0)
        count = len(bank_rows(s))
        open_typed(saved)
        s.wait("a row for the reopened profile", lambda l: len(bank_rows(s)) == count + 1)
        export_as_text(s, back, "ascii-export-back")
        a, b = numbers_of(first), numbers_of(back)
        s.check(len(a) > 1000 and a == b,
                f"the reopened profile differs: {len(a)} and {len(b)} lines, "
                f"{sum(x != y for x, y in zip(a, b))} of them different")

    filtered = os.path.join(docs, "filtered.sdf")
    write_surface(filtered, 64, 64, lambda i, j: 0.5 * math.sin(i / 5.0) + 0.3 * math.cos(j / 7.0))
    open_studiable_file(s, "filtered", filtered)
    with step(s, "the filter dialog's end-effect radios stay exclusive; Cut surface edges then OK adds the results"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_WAVINESS_ROUGHNESS")
        d = dialog_titled(s, before, "Operator: Filtering Operator")
        s.activate(d)

        def radios():
            w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), {})
            return tuple(bool((find(w, id=IDS[n]) or [{}])[0].get("checked")) for n in ("IDC_FLT_CUT_ENDS", "IDC_FLT_MANAGE_ENDS"))
        for name, expected in (("IDC_FLT_MANAGE_ENDS", (False, True)), ("IDC_FLT_CUT_ENDS", (True, False))):
            s.click(dialog_control(s, d, name), at_text=True)
            try:
                s.wait(f"{name} alone checked", lambda l: radios() == expected, timeout=5)
            except StepFailed:
                s.check(False, f"after a click on {name} the radios (cut, manage) are {radios()}")
            s.shot("filter-dialog-" + name.lower())
        close_dialog(s, d)
        s.wait("the waviness and the roughness in the bank", lambda l: len(bank_rows(s)) == count + 2, timeout=20)

    small = os.path.join(docs, "small.sdf")
    write_surface(small, 24, 20, lambda i, j: 0.0131 * ((i * 3 + j) % 5) / 4)
    open_studiable_file(s, "small", small)
    document = os.path.join(docs, "units.qrl")
    with step(s, "a document saved and reopened keeps its units in the bank names"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_BINARIZATION")
        answer_binarization_dialog(s, before)
        s.wait("the binarized row", lambda l: any("Binarized" in r for r in bank_rows(s)))
        rows = bank_rows(s)
        type_file_name(s, document, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {document}", lambda l: os.path.exists(document))
        close_document(s)
        type_file_name(s, document, "File", "ID_FILE_OPEN")
        s.wait("the reopened bank", lambda l: len(bank_rows(s)) == len(rows), timeout=20)
        s.shot("bank-reopened")
        s.check(bank_rows(s) == rows, f"the bank rows changed on reopening: {rows} -> {bank_rows(s)}")
    with step(s, "the file dialogs left the program's working folder where it started"):
        cwd = os.readlink(f"/proc/{s.proc.pid}/cwd")
        s.check(os.path.realpath(cwd) == os.path.realpath(s.folders["home"]),
                f"the working folder is {cwd}, not {s.folders['home']}")
    with step(s, "the Operators menu of a surface holds one \"Axes edition...\" item"):
        s.activate(s.listing().window(regex=MAIN))
        s.open_menu("Operators")
        items = s.wait("the Operators items", lambda l: l.menu_items() or None)
        s.shot("menu-operators-axes-edition")
        count = sum(1 for e in items if plain(e.get("text", "")) == "Axes edition...")
        s.key("Escape")
        s.check(count == 1, f"the Operators menu holds {count} \"Axes edition...\" items")


def lines_inside_images(w, h, px, area=None):
    """Light pixels with dark or coloured pixels all around them along a row or a column (2 to 4 pixels
    away on both sides): the thin light lines a frame draws over a dark image (the motif outlines in
    the default colours), not its texts on the white page nor the page itself."""
    x0, y0, aw, ah = area or (0, 0, w, h)

    def light(x, y):
        i = 3 * (y * w + x)
        return min(px[i:i + 3]) > 160

    count = 0
    for y in range(max(y0, 4), min(y0 + ah, h - 4)):
        for x in range(max(x0, 4), min(x0 + aw, w - 4)):
            if not light(x, y):
                continue
            if all(not light(x + d, y) and not light(x - d, y) for d in (2, 3, 4)) or \
               all(not light(x, y + d) and not light(x, y - d) for d in (2, 3, 4)):
                count += 1
    return count


def dots_on_paper(w, h, px, area=None):
    """Dark pixels of dotted lines on a light ground: light 3 pixels away and dark again 6 pixels away
    along a row or a column, light on both sides across it (the screen's dotted pattern at its own
    scale); solid lines, lines over an image and the page view's own light grey grid do not count."""
    x0, y0, aw, ah = area or (0, 0, w, h)

    def shade(x, y):
        i = 3 * (y * w + x)
        return max(px[i:i + 3])

    count = 0
    for y in range(max(y0, 6), min(y0 + ah, h - 6)):
        for x in range(max(x0, 6), min(x0 + aw, w - 6)):
            if shade(x, y) > 150:
                continue
            if (shade(x + 6, y) < 150 and shade(x + 3, y) > 200 and shade(x, y - 3) > 200 and shade(x, y + 3) > 200) or \
               (shade(x, y + 6) < 150 and shade(x, y + 3) > 200 and shade(x - 3, y) > 200 and shade(x + 3, y) > 200):
                count += 1
    return count


def rough_first_page(s, pdf, name):
    """The first page of a PDF rendered coarsely: its PNG's path and the spread of its values (0: blank)."""
    done = subprocess.run(["pdftoppm", "-r", "30", "-png", "-f", "1", "-l", "1", pdf, os.path.join(s.dir, name)],
                          timeout=60, capture_output=True, text=True)
    if done.returncode != 0:
        raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
    pages = [f for f in os.listdir(s.dir) if f.startswith(name) and f.endswith(".png")]
    if not pages:
        raise StepFailed("pdftoppm made no page of the PDF")
    page = os.path.join(s.dir, pages[0])
    out = subprocess.run(["convert", page, "-format", "%[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True, timeout=30).stdout
    return page, float(out or 0)


def printed_page(s, pdf, name):
    """The first page of a PDF rendered at the screen's resolution: width, height and RGB bytes."""
    base = os.path.join(s.dir, name)
    done = subprocess.run(["pdftoppm", "-r", "96", "-aa", "no", "-aaVector", "no", "-png", "-f", "1", "-l", "1", pdf, base],
                          timeout=60, capture_output=True, text=True)
    if done.returncode != 0:
        raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
    page = next(os.path.join(s.dir, f) for f in sorted(os.listdir(s.dir)) if f.startswith(name))
    raw = subprocess.run(["convert", page, "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout
    size = subprocess.run(["identify", "-format", "%w %h", page], capture_output=True, text=True, timeout=30).stdout.split()
    return int(size[0]), int(size[1]), raw


def print_to_pdf(s, pdf):
    """File > Print, the page written to a PDF file through the print dialog."""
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
    # A page of 3-D frames takes a while to print: the file is read once it is written to its end.
    s.wait(f"the PDF {pdf} written to its end", lambda l: os.path.exists(pdf) and
           b"%%EOF" in open(pdf, "rb").read()[-1024:], timeout=60)


def users_day_printing(s):
    """A surface of four bumps with its Motifs Analysis frame printed to PDF: the printed page shows
    the motif outlines (light lines over the dark image) as the screen does, not only the extremum
    markers; then with its Abbott-Firestone frame too, whose dotted lines print dotted."""
    def bumps(i, j):
        return sum((1.0 + 0.2 * k) * math.exp(-((i - 10 - 20 * (k % 2)) ** 2 + (j - 8 - 16 * (k // 2)) ** 2) / 8.0)
                   for k in range(4))
    open_surface(s, "bumps", nx=40, ny=32, height=bumps)
    study_frames(s, (("ID_STUDIES_MOTIFS_ANALYSIS", "Motifs Analysis"),))
    pdf = os.path.join(s.folders["docs"], "motifs.pdf")
    with step(s, "the page with the motifs frame printed to PDF shows the outlines the screen shows"):
        main = s.listing().window(regex=MAIN)
        view = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))[0]["rect"]
        w, h, px = root_pixels(s)
        on_screen = lines_inside_images(w, h, px, (view["x"], view["y"], view["w"], view["h"]))
        print_to_pdf(s, pdf)
        shutil.copy(pdf, os.path.join(s.dir, "motifs.pdf"))
        base = os.path.join(s.dir, "motifs-printed")
        done = subprocess.run(["pdftoppm", "-r", "96", "-aa", "no", "-aaVector", "no", "-png", "-f", "1", "-l", "1", pdf, base], timeout=60,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
        page = next(os.path.join(s.dir, f) for f in sorted(os.listdir(s.dir)) if f.startswith("motifs-printed"))
        raw = subprocess.run(["convert", page, "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout
        size = subprocess.run(["identify", "-format", "%w %h", page], capture_output=True, text=True, timeout=30).stdout.split()
        printed = lines_inside_images(int(size[0]), int(size[1]), raw)
        s.check(on_screen > 50, f"the screen shows {on_screen} outline pixels over the motifs image")
        s.check(printed > on_screen // 3,
                f"the printed page shows {printed} outline pixels over its images, the screen {on_screen}")

    study_frames(s, (("ID_STUDIES_ABBOTT", "Abbott-Firestone Curve"),))
    pdf = os.path.join(s.folders["docs"], "abbott.pdf")
    with step(s, "the Abbott-Firestone frame printed shows its dotted lines as the screen does"):
        main = s.listing().window(regex=MAIN)
        view = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))[0]["rect"]
        # Nothing selected: the selected frame's dotted outline is not printed.
        s.click({"rect": {"x": view["x"] + view["w"] - 60, "y": view["y"] + view["h"] - 60, "w": 2, "h": 2}})
        time.sleep(0.5)
        w, h, px = root_pixels(s)
        on_screen = dots_on_paper(w, h, px, (view["x"], view["y"], view["w"], view["h"]))
        print_to_pdf(s, pdf)
        printed = dots_on_paper(*printed_page(s, pdf, "abbott-printed"))
        s.check(on_screen > 20, f"the screen shows {on_screen} pixels of dotted lines on the frames")
        s.check(printed > on_screen // 3,
                f"the printed page shows {printed} pixels of dotted lines, the screen {on_screen}")


def users_day(s):
    """A user's day on a real desktop: a surface levelled by three points, a profile extracted and its
    frame still showing it after a second surface is opened, the page's frames copied, pasted,
    duplicated, deleted and brought back with the Edit keys, File > New and File > Exit answered Cancel
    (nothing lost) then No, and the main window the same size after a restart."""
    main = start_to_main(s)
    size = window_size(s, main)
    open_surface_file(s, "day", 40, 30, lambda i, j: 0.02 * i + 0.01 * j + 0.2 * math.sin(i / 2.0) * math.cos(j / 3.0) +
                      (0.5 if 15 < i < 25 and 10 < j < 20 else 0.0))

    with step(s, "Operators > Levelling..., \"Plane defined by 3 points\": the dialog stays, OK levels"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_LEVELLING")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.activate(d)
        s.click(dialog_control(s, d, "IDC_LVL_THREE_POINTS"), at_text=True)
        time.sleep(1.0)
        s.check(s.alive(), "the program ended when the levelling dialog switched to three points")
        s.shot("levelling-three-points")
        close_dialog(s, d)
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)

    operator_dialog_command(s, "ID_OP_PROFILE_EXTRACTION", "Operator: Profile Extraction from a Surface",
                            "Extracted profile")
    with step(s, "a second surface opened: the frames already on the page show what they showed"):
        time.sleep(0.5)
        x, y, w, h = page_view_rect(s)
        # The frames of the page's top (the surface's, the levelled one's, the profile's), none selected.
        top = (x, y, w - 20, min(h, 560))  # not the scroll bar, which follows the page's length
        paper = {"rect": {"x": x + w - 60, "y": y + h - 60, "w": 2, "h": 2}}
        s.click(paper)
        frames = settled_pixels(s, top)
        s.shot("before-second-surface")
        open_surface_file(s, "second", 30, 20, lambda i, j: 3.0 * math.sin(i / 3.0))
        s.activate(s.listing().window(regex=MAIN))
        s.click(paper)
        s.key("ctrl+Home")
        after = settled_pixels(s, top)
        s.shot("after-second-surface")
        where = []
        changed = changed_frame_pixels(frames, after, where=where)
        box = (min(p[0] for p in where), min(p[1] for p in where), max(p[0] for p in where),
               max(p[1] for p in where)) if where else None
        # a thin band of redrawn frame edges may differ; another studiable in a frame changes thousands
        s.check(changed < 400, f"{changed} pixels of the frames already on the page changed (within {box})")
        page = (x, y, w, h)

    with step(s, "Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+D, Delete and Ctrl+Z in the page view"):
        s.activate(s.listing().window(regex=MAIN))
        s.click(page_view_entry(s))
        s.key("ctrl+a")
        s.check(not edit_item(s, "ID_EDIT_PASTE")["enabled"], "Paste is enabled before anything was copied")
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+c")
        s.wait("Paste enabled after Ctrl+C", lambda l: edit_item(s, "ID_EDIT_PASTE")["enabled"])
        before = settled_pixels(s, page)
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+v")
        after = settled_pixels(s, page, before=before, changed=100)
        s.shot("ctrl-v")
        s.check(changed_frame_pixels(before, after, everywhere=True) > 100, "Ctrl+V put nothing on the page")
        before = after
        s.key("ctrl+d")
        after = settled_pixels(s, page, before=before, changed=100)
        s.shot("ctrl-d")
        s.check(changed_frame_pixels(before, after, everywhere=True) > 100, "Ctrl+D put nothing on the page")
        s.key("Delete")
        s.wait("Undo enabled after Delete", lambda l: edit_item(s, "ID_EDIT_UNDO")["enabled"])
        s.activate(s.listing().window(regex=MAIN))
        s.key("ctrl+z")
        s.wait("Undo used by Ctrl+Z", lambda l: not edit_item(s, "ID_EDIT_UNDO")["enabled"])
        s.shot("ctrl-z")

    with step(s, "File > New answered Cancel keeps the document; the window keeps its size"):
        rows = bank_rows(s)
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_NEW")
        answer_save_question(s, before, "Cancel", "save-question-new")
        s.check(bank_rows(s) == rows, f"the bank changed after Cancel: {bank_rows(s)}")
        s.check(window_size(s, s.listing().window(regex=MAIN)) == size, "the window changed its size on File > New")

    with step(s, "File > Exit answered Cancel keeps the program, then No ends it with code 0"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_APP_EXIT")
        answer_save_question(s, before, "Cancel", "save-question-exit")
        time.sleep(0.5)
        s.check(s.alive(), "the program ended though the question was answered Cancel")
        s.check(bank_rows(s) == rows, "the bank changed after Cancel")
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_APP_EXIT")
        answer_save_question(s, before, "No", None)
        code = s.wait_exit(10)
        s.check(code == 0, f"the program ended with code {code}")
    s.stop_program()

    main = start_to_main(s)
    with step(s, "after a restart the main window has the size it had"):
        again = window_size(s, main)
        s.check(again == size, f"the main window was {size}, is {again} after a restart")
        s.choose("File", "ID_APP_EXIT", ends=True)
        s.check(s.wait_exit(10) == 0, "the unmodified document asked before the program ended")


def templates(s):
    """A profile document saved as a template; Ctrl+Shift+T with a folder of three profiles typed in
    the folder picker of "Files list selection": three documents beside the template and the count in
    the information window; File > "Substitute the Studiables..." with one file: its page."""
    docs = s.folders["docs"]
    runs = os.path.join(docs, "runs")
    os.makedirs(runs, exist_ok=True)
    for k in range(1, 4):
        write_surface(os.path.join(runs, f"part{k}.sdf"), nx=120, ny=1,
                      height=lambda i, j, k=k: math.sin(i * 0.1 * k) * 0.5)
    template = os.path.join(docs, "rough.qrl")
    start_to_main(s)
    open_surface_file(s, "template-profile", nx=120, ny=1, height=lambda i, j: math.sin(i * 0.2))
    # Its table of parameters gives the values a run exports. The 119 µm profile is shorter than the
    # remembered 0.8 mm cut-off takes: the new table lowers it and a box says so, before anything else.
    before = {w["xid"] for w in s.listing().windows()}
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="template-parameters", toolbar=False, pause=1.0)
    with step(s, "the new table's box says which cut-off its parameters use; Return closes it"):
        box, text = message_box(s, before)
        s.check("0.8 mm is too long" in text and "the copied parameters use" in text, f"the box reads {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    with step(s, "the profile document saved as the template"):
        type_file_name(s, template, "File", "ID_FILE_SAVE_AS")
        s.wait(f"the file {template}", lambda l: os.path.exists(template))
        title_is(s, r"^rough(\.qrl)?" + MAIN, "the template's title")
    with step(s, "File offers the two template commands, enabled"):
        for command in ("ID_SUBSTITUTE_STUDIABLES", "ID_APPLY_TEMPLATE_ON_DIRECTORY"):
            item = popup_item(s, "File", command, "file-menu-templates")
            s.check(item["enabled"], f"{command} is greyed")
    with step(s, "Ctrl+Shift+T: the template dialog, then the files list of a typed folder"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+shift+t")
        d = dialog_titled(s, before, "Apply a template")
        s.activate(d)
        s.shot("apply-template-folder")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_MT_SUBSTITUTE_FILE"))
        files = dialog_titled(s, before, "Files list selection")
        s.activate(files)
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, files, "IDC_CPF_BROWSE"))
        # The picker may come as its frame and, beside it, the folder view with the name field.
        picker = s.wait("the folder picker's name field",
                        lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                        any(e.get("name") == "fileNameEdit" for e in w["inside"])), None))
        s.shot("folder-picker")
        type_into(s, picker, name_fields(picker)[0], runs)
        s.key("Return")
        s.wait_gone("the folder picker", lambda l: any(w["xid"] == picker["xid"] for w in l.windows()))
        s.wait("the folder in the directory field",
               lambda l: any(runs in e.get("text", "") for w in l.windows() if w["xid"] == files["xid"]
                             for e in w["inside"]))
        s.shot("files-list-selection")
        close_dialog(s, files)
        s.wait("three substitutes in the right list",
               lambda l: any(len(e.get("rows", [])) == 3 for w in l.windows() if w["xid"] == d["xid"]
                             for e in w["inside"]))
        s.shot("apply-template-folder-filled")
    with step(s, "OK: three documents on disk and the information window says 3"):
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDOK"))
        # The window draws its text itself and closes after 3 s: its title is what the listing sees,
        # the count is in its picture.
        s.wait("the information window", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                         plain(w.get("title", "")) == "Information about template"),
                                                        None), timeout=30)
        s.shot("template-information")
        made = sorted(f for f in os.listdir(docs) if f.startswith("rough --") and f.endswith(".qrl"))
        s.check(len(made) == 3, f"the documents written beside the template are {made}")
    with step(s, "File > Substitute the Studiables... with one file: its page"):
        s.activate(s.wait_window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_SUBSTITUTE_STUDIABLES")
        d = dialog_titled(s, before, "Studiables to be substituted choice")
        s.activate(d)
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_MT_SUBSTITUTE_FILE"))
        fd, _ = file_dialog(s, before)
        choose_file_type(s, fd, "SDF - Surfaces")
        type_into(s, fd, current_name_field(s, fd), os.path.join(runs, "part2.sdf"))
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == fd["xid"] for w in l.windows()))
        s.shot("substitute-dialog")
        close_dialog(s, d)
        title_is(s, r"--part2" , "the substituted document's title")
        s.wait("the bank to hold part2", lambda l: any("part2" in r for r in bank_rows(s)), timeout=30)
        s.shot("substituted-page")
    with step(s, "the same template on one profile without a display, as a batch engine starts it"):
        out = os.path.join(docs, "headless")
        os.makedirs(out, exist_ok=True)
        env = dict(s.env)
        env.pop("DISPLAY", None)
        run = subprocess.run([s.program, "--apply-template", template, "--data", os.path.join(runs, "part3.sdf"),
                              "--save", "--export", "--output-dir", out], env=env, capture_output=True, text=True,
                             timeout=120)
        s.check(run.returncode == 0, f"the headless run ended with {run.returncode}: {run.stdout} {run.stderr[-400:]}")
        s.check(run.stdout.startswith('OK "' + os.path.join(runs, "part3.sdf") + '"'), f"it printed {run.stdout!r}")
        s.check(os.path.exists(os.path.join(out, "rough--part3.qrl")), f"the folder holds {os.listdir(out)}")
        # One table, named after the template and its units: three header lines, then one row naming
        # the data file, as wide as the header, as a CSV reader reads it.
        tables = [n for n in os.listdir(out) if n.startswith("rough") and n.endswith(".CSV")]
        s.check(len(tables) == 1, f"the folder holds {os.listdir(out)}")
        with open(os.path.join(out, tables[0]), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        s.check(len(rows) == 4 and all(r[0] == "#" for r in rows[:3]) and len(rows[3]) == len(rows[0]) and
                rows[3][2] == os.path.join(runs, "part3.sdf"), f"the table holds {rows}")
        s.check(run.stdout.rstrip("\n").endswith('"' + os.path.join(out, tables[0]) + '"'),
                f"the run named {run.stdout!r}")
        # A task's own folder, not made yet, as the job-array recipes give it; the usage without a display.
        task = os.path.join(out, "tasks", "7")
        run = subprocess.run([s.program, "--apply-template", template, "--data", os.path.join(runs, "part3.sdf"),
                              "--save", "--export", "--output-dir", task], env=env, capture_output=True, text=True,
                             timeout=120)
        s.check(run.returncode == 0 and os.path.exists(os.path.join(task, "rough--part3.qrl")),
                f"the task ended with {run.returncode}: {run.stdout}")
        run = subprocess.run([s.program, "--help"], env=env, capture_output=True, text=True, timeout=60)
        s.check(run.returncode == 0 and run.stdout.startswith("usage: quorlands"), f"--help printed {run.stdout!r}")
