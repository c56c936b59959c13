"""Documents and studiables in and out: files, printing, the bank and the explorer."""

import os
import subprocess
import time

from harness import IDS, StepFailed, find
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
        d, edit = file_dialog(s, before)
        s.check("template" in d.get("title", ""), f"the open dialog is titled {d.get('title')!r}")
        s.shot("template-dialog")
        type_into(s, d, edit, template)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        title_is(s, r"^template", "the title after the template was applied")
        rows = bank_rows(s)
        s.check(any("new-data" in r for r in rows) and not any("template-source" in r for r in rows),
                f"the bank shows {rows} after the template was applied")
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
        png = os.path.join(s.dir, "printed")
        done = subprocess.run(["pdftoppm", "-r", "30", "-png", "-f", "1", "-l", "1", pdf, png], timeout=30,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise StepFailed(f"pdftoppm cannot read the PDF: {done.stderr.strip()}")
        pages = [f for f in os.listdir(s.dir) if f.startswith("printed") and f.endswith(".png")]
        if not pages:
            raise StepFailed("pdftoppm made no page of the PDF")
        out = subprocess.run(["convert", os.path.join(s.dir, pages[0]), "-format", "%[fx:standard_deviation]", "info:"],
                             capture_output=True, text=True, timeout=30).stdout
        if float(out or 0) <= 0.0:
            raise StepFailed("the printed page is blank")
        size = subprocess.run(["identify", "-format", "%w %h", os.path.join(s.dir, pages[0])],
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
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(r["x"] + 90), str(r["y"] + 30))
        time.sleep(0.2)
        s.xdo("mousemove", str(r["x"] + 92), str(r["y"] + 32))
        tip = new_top_level(s, before, "the tip of the first row", timeout=5)
        s.shot("bank-row-tip")
    with step(s, "a click on the second row selects it"):
        s.xdo("mousemove", str(r["x"] + 200), str(r["y"] + 60 + 30))
        # The tip lies over the second row until the move reaches the list; a click before that lands on it.
        s.wait_gone("the first row's tip", lambda l: any(w["xid"] == tip["xid"] for w in l.windows()))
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
        q = dialog_titled(s, before | {d["xid"]}, "Import from image file")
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
