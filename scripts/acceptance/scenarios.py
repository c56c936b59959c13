"""The acceptance scenarios: what a user does with the program, step by step.

Each scenario is a function of a fresh Session; it starts the program itself. A step is a named block:
when it fails the runner reports the step, the reason and the screenshot taken at that moment.
"""

import contextlib
import math
import os
import re
import subprocess
import struct
import time

from harness import IDS, StepFailed, find, plain

APP = "Quorlands"
WELCOME = r"^Welcome to Quorlands"  # its caption may go on with the version
MAIN = r" - Quorlands$"
# The welcome dialog's choices, by control id.
WELCOME_CHOICES = {
    "tutorial": "IDC_WELCOME_TUTORIAL",
    "example": "IDC_WELCOME_EXAMPLE",
    "nothing": "IDC_WELCOME_NOTHING",
    "any": "IDC_WELCOME_ANY",
}


@contextlib.contextmanager
def step(s, name):
    s.step_name = name
    print(f"    {name}", flush=True)
    try:
        yield
    except StepFailed as e:
        raise StepFailed(f"step '{name}': {e}") from None


# ---- steps shared by the scenarios

def welcome_or_note(l):
    """The welcome dialog, or the note that the translation tables are missing that comes before it."""
    note = l.window(APP)
    return l.window(regex=WELCOME) or (note if note and find(note, regex="translations") else None)


def start_to_welcome(s, *args):
    s.start(*args)
    with step(s, "the welcome dialog opens"):
        # Without translation tables the program says so once at start-up: read and confirmed.
        first = s.wait(f"window {WELCOME!r}", welcome_or_note, timeout=20)
        if first.get("title") == APP:
            s.activate(first)
            s.shot("translations-missing")
            # On a loaded machine a click can reach the box before the window manager has placed it:
            # clicked again while the box is still there.
            for attempt in range(5):
                note = s.listing().window(APP)
                if not note or not find(note, regex="translations"):
                    break
                s.activate(note)
                s.click(find(note, text="OK")[0])
                try:
                    s.wait_gone("the translations note", lambda l: l.window(regex=WELCOME) is None
                                and l.window(APP) is not None and find(l.window(APP), regex="translations"),
                                timeout=4)
                    break
                except StepFailed:
                    if attempt == 4:
                        raise
        w = s.wait_window(regex=WELCOME, timeout=20)
        s.activate(w)
        s.wait("a focused control in the welcome dialog",
               lambda l: l.window(regex=WELCOME) and any(e["focus"] and e["kind"] == "window"
                                                          for e in l.window(regex=WELCOME)["inside"]))
        return w


def welcome_control(s, name):
    """A control of the welcome dialog by its id's name in the resource headers."""
    w = s.wait_window(regex=WELCOME)
    hits = find(w, id=IDS[name])
    if not hits:
        raise StepFailed(f"no control {name} in the welcome dialog")
    return hits[0]


def select_choice(s, key):
    """Clicks a choice of the welcome dialog and waits until it is the selected one."""
    choice = welcome_control(s, WELCOME_CHOICES[key])
    s.click(choice, at_text=True)
    try:
        s.wait(f"{plain(choice['text'])!r} selected", lambda l: welcome_control(s, WELCOME_CHOICES[key]).get("checked"),
               timeout=3)
    except StepFailed:
        now = [plain(e["text"]) for e in s.listing().window(regex=WELCOME)["inside"] if e.get("checked")]
        raise StepFailed(f"clicking {plain(choice['text'])!r} does not select it (selected: {now})") from None


def start_to_main(s, *args):
    """Starts the program and dismisses the welcome dialog with an empty document."""
    start_to_welcome(s, *args)
    with step(s, "an empty document is chosen"):
        select_choice(s, "nothing")
        s.click(welcome_control(s, "IDOK"))
        s.wait_gone("the welcome dialog", lambda l: l.window(regex=WELCOME))
        main = s.wait_window(regex=MAIN)
        s.activate(main)
        return main


def main_title(s):
    w = s.listing().window(regex=MAIN)
    return w["title"] if w else ""


def file_dialog(s, before):
    """The one top-level window that appeared since `before` (titles), with its file-name field."""
    def dialog(l):
        new = [w for w in l.windows() if w["xid"] not in before]
        return new if new else None
    new = s.wait("a file dialog", dialog)
    if len(new) != 1:
        raise StepFailed(f"the file dialog came as {len(new)} top-level windows: {[w.get('title') for w in new]}")
    d = new[0]
    s.activate(d)
    edits = name_fields(d)
    if not edits:
        raise StepFailed(f"the file dialog {d.get('title')!r} has no file-name field")
    return d, edits[0]


def name_fields(d, pdf_only=False):
    """The fields of a dialog where a file name goes, the likeliest first: the standard dialog's
    file-name field, a field that holds a PDF file's name, then (unless pdf_only) any text field."""
    edits = [e for e in d["inside"] if e["enabled"] and (e.get("class", "").lower() == "edit" or e.get("qt") == "QLineEdit")]
    named = [e for e in edits if e.get("name") == "fileNameEdit"]
    pdf = [e for e in edits if e.get("text", "").lower().endswith(".pdf")]
    return named + pdf + ([] if pdf_only else edits)


def type_file_name(s, path, title, command):
    before = {w["xid"] for w in s.listing().windows()}
    s.choose(title, command)
    d, edit = file_dialog(s, before)
    s.shot("file-dialog")
    type_into(s, d, edit, path)
    s.key("Return")
    s.wait_gone("the file dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


def close_document(s):
    """File > Close, or where the single-document frame greys it, File > New in its place."""
    s.open_menu("File")
    close = s.wait("menu item ID_FILE_CLOSE", lambda l: l.item(id=IDS["ID_FILE_CLOSE"]))
    s.key("Escape")
    s.wait_gone("the File menu", lambda l: l.popups(), timeout=5)
    s.choose("File", "ID_FILE_CLOSE" if close["enabled"] else "ID_FILE_NEW")
    title_is(s, r"^Untitled" + MAIN, "the title of an empty document after the close")


def title_is(s, regex, what):
    """Waits for the main window's title; a wrong one is a fault, and the scenario goes on."""
    try:
        s.wait(what, lambda l: l.window(regex=regex), timeout=5)
    except StepFailed:
        s.check(False, f"{what} is {main_title(s)!r}, not matching {regex!r}")


def type_into(s, top, field, text):
    """Types a text into a field, again while the field does not show it (a dialog that fills its
    fields as it opens may overwrite what came too early)."""
    def current(l):
        """The field as the window shows it now: a dialog may still be laying itself out."""
        w = next((w for w in l.windows() if w["xid"] == top["xid"]), None)
        if not w:
            return None
        same = [e for e in w["inside"] if e.get("name") and e.get("name") == field.get("name")]
        return same[0] if len(same) == 1 else next((e for e in w["inside"] if e["rect"] == field["rect"]), None)

    def shown(l):
        e = current(l)
        return e and e.get("text") == text
    for attempt in range(3):
        # Made the active window again first: on a loaded display the window manager may not have
        # given it the input yet when the first keys go.
        s.activate(top)
        field = current(s.listing()) or field
        s.click(field)
        s.key("ctrl+a")
        s.type(text)
        try:
            s.wait(f"{text!r} in the field", shown, timeout=5)
            return
        except StepFailed:
            if attempt == 2:
                focus = s.xdo("getwindowfocus", "getwindowname").strip()
                raise StepFailed(f"{text!r} never reached the field (the input focus is on {focus!r})") from None


def transient_for(xid):
    """The window a top-level window is transient for (its WM_TRANSIENT_FOR), or None."""
    out = subprocess.run(["xprop", "-id", str(xid), "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


def new_top_level(s, before, what, timeout=10):
    def appeared(l):
        new = [w for w in l.windows() if w["xid"] not in before]
        return new[0] if new else None
    return s.wait(what, appeared, timeout)


# ---- the scenarios

def separately(s, *runs):
    """Runs each part with a start of its own: a part that fails is reported and the next one still runs."""
    for run in runs:
        try:
            run(s)
        except StepFailed as e:
            s.check(False, str(e))
        s.stop_program()


def welcome(s):
    """Start-up and the welcome dialog: each choice."""
    def double_click_empty(s):
        start_to_welcome(s)
        s.shot("welcome")
        with step(s, "choices without a folder behind them are disabled"):
            for key in ("tutorial", "example"):
                c = welcome_control(s, WELCOME_CHOICES[key])
                s.check(not c["enabled"], f"{plain(c['text'])!r} is enabled though no such documents ship")
        with step(s, "double-clicking the empty document's choice confirms it"):
            s.click(welcome_control(s, WELCOME_CHOICES["nothing"]), double=True, at_text=True)
            s.wait_gone("the welcome dialog", lambda l: l.window(regex=WELCOME), timeout=3)
            s.wait_window(regex=MAIN)
            s.shot("empty-document")

    def open_any(s):
        start_to_welcome(s)
        with step(s, "the choice of any document shows one file dialog that Esc closes"):
            select_choice(s, "any")
            before = {w["xid"] for w in s.listing().windows()}
            s.click(welcome_control(s, "IDOK"))
            d, _ = file_dialog(s, before)
            s.shot("open-any")
            s.key("Escape")
            s.wait_gone("the file dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
            s.wait_window(regex=MAIN)

    def cancel(s):
        start_to_welcome(s)
        with step(s, "F1 in the welcome dialog says that no help file is installed"):
            s.key("F1")
            box = s.wait("the help note", lambda l: (l.window(APP) if l.window(APP) and
                                                      find(l.window(APP), regex="No help file is installed") else None))
            s.shot("help-note")
            s.activate(box)
            s.click(find(box, text="OK")[0])
            s.wait_gone("the help note", lambda l: l.window(APP) and find(l.window(APP), regex="No help file"))
            s.activate(s.wait_window(regex=WELCOME))
        with step(s, "Cancel leaves the program with its main window"):
            s.click(welcome_control(s, "IDCANCEL"))
            s.wait_gone("the welcome dialog", lambda l: l.window(regex=WELCOME))
            s.wait_window(regex=MAIN)
            s.shot("cancelled")

    separately(s, double_click_empty, open_any, cancel)


def menus(s):
    """Every menu of the menu bar opened and pictured; the language menu."""
    start_to_main(s)
    titles = [plain(t["text"]) for t in s.wait("the menu bar", lambda l: l.menu_titles())]
    with step(s, "the menu bar's titles"):
        s.shot("menu-bar")
        for must in ("File", "Edit", "Options", "Help"):
            s.check(must in titles, f"no title {must!r} in the menu bar {titles}")
    for title in titles:
        with step(s, f"menu {title}"):
            items = s.open_menu(title)
            s.shot("menu-" + re.sub(r"\W+", "-", title.lower()))
            s.check(any(not i["separator"] for i in items), f"menu {title} shows no item")
            s.key("Escape")
            s.wait_gone(f"menu {title}", lambda l: l.popups(), timeout=5)
    with step(s, "Options > Language: English enabled and checked"):
        s.open_menu("Options")
        lang = s.wait("the language submenu's item", lambda l: l.item(regex="^Lang"))
        s.click(lang)
        english = s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_ENGLISH"]))
        s.shot("menu-language")
        s.key("Escape", "Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(english["enabled"] and english["checked"],
                f"'English' is {'enabled' if english['enabled'] else 'greyed'} and "
                f"{'checked' if english['checked'] else 'not checked'}")
    with step(s, "the main window minimised and brought back by the window manager"):
        top = s.wait("the main window", lambda l: l.window(regex=MAIN))
        before = [(e.get("class"), e["rect"]) for e in [top] + top["inside"] if e.get("class")]

        def viewable():
            return "IsViewable" in subprocess.run(["xwininfo", "-id", top["xid"]], capture_output=True, text=True,
                                                  env=s.env, timeout=5).stdout

        s.xdo("windowminimize", top["xid"])
        s.wait("the main window minimised", lambda l: not viewable())
        s.xdo("windowactivate", top["xid"])
        s.activate(top)
        back = s.wait("the main window back", lambda l: l.window(regex=MAIN))
        s.shot("main-restored")
        after = [(e.get("class"), e["rect"]) for e in [back] + back["inside"] if e.get("class")]
        s.check(after == before, "the main window's layout changed across minimise and restore")
        s.open_menu("File")
        s.key("Escape")
        s.wait_gone("the File menu", lambda l: l.popups(), timeout=5)
    with step(s, "File: Exit and the printing commands enabled"):
        s.open_menu("File")
        listing = s.listing()
        s.key("Escape")
        for commands in (["ID_APP_EXIT"], ["ID_FILE_PAGE_SETUP", "ID_FILE_PRINT_SETUP"], ["ID_FILE_PRINT_PREVIEW"],
                         ["ID_FILE_PRINT"]):
            item = next((i for i in map(lambda c: listing.item(id=IDS[c]), commands) if i), None)
            s.check(item and item["enabled"], f"{plain(item['text']) if item else ' or '.join(commands)!r} is greyed or missing")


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


def shortcuts(s):
    """The menus' shortcuts: Ctrl+O, Ctrl+S and Ctrl+P open what their items open (Ctrl+N: documents)."""
    start_to_main(s)
    for keys, what in (("ctrl+o", "the open dialog"), ("ctrl+s", "the save dialog of an untitled document"),
                       ("ctrl+p", "the print dialog")):
        with step(s, f"{keys} opens {what}"):
            main = s.listing().window(regex=MAIN)
            s.activate(main)
            before = {w["xid"] for w in s.listing().windows()}
            s.key(keys)
            try:
                new_top_level(s, before, what, timeout=5)
            except StepFailed as e:
                s.check(False, str(e))
                continue
            s.shot(keys.replace("+", "-"))
            # Esc on the dialog, or the window manager's close where Esc does not take.
            for close in ("Escape", "alt+F4"):
                for w in [w for w in s.listing().windows() if w["xid"] not in before]:
                    s.activate(w)
                    s.key(close)
                try:
                    s.wait_gone(what, lambda l: any(w["xid"] not in before for w in l.windows()), timeout=3)
                    break
                except StepFailed as e:
                    s.check(close != "Escape", f"Esc does not close {what}: {e}")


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


def about(s):
    """Help > About: a version line and a close button; Esc and the button close it."""
    start_to_main(s)
    for how in ("Escape", "button"):
        with step(s, f"Help > About, closed by {how}"):
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Help", "ID_APP_ABOUT")
            box = new_top_level(s, before, "the About box")
            s.activate(box)
            # Read again once mapped: the window manager may have moved the box since it appeared.
            box = next((w for w in s.listing().windows() if w["xid"] == box["xid"]), box)
            s.shot("about")
            s.check(find(box, regex=r"\d+\.\d+") or re.search(r"\d+\.\d+", box.get("title", "")),
                    "no text of the About box shows a version number")
            buttons = [e for e in box["inside"] if e.get("id") in (IDS["IDOK"], IDS["IDCANCEL"])
                       or plain(e.get("text", "")) in ("OK", "Close")]
            s.check(buttons, "the About box has no close button")
            if how == "Escape":
                s.activate(box)
                s.key("Escape")
            elif buttons:
                s.click(buttons[0])
            else:
                s.activate(box)
                s.key("alt+F4")
            try:
                s.wait_gone("the About box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()), timeout=3)
            except StepFailed as e:
                s.check(False, str(e))
                s.activate(box)
                s.key("alt+F4")
                s.wait_gone("the About box after the window manager's close",
                            lambda l: any(w["xid"] == box["xid"] for w in l.windows()), timeout=5)


def settings_saved(s):
    saved = ""
    for root, _, files in os.walk(s.folders["registry"]):
        for f in files:
            with open(os.path.join(root, f), "rb") as fh:
                saved += fh.read().decode("utf-8", "replace")
    for value in ("ShowDialog", "cx"):
        s.check(value in saved, f"no value {value!r} in the settings folder after the program ended")


def write_surface(path, nx=16, ny=12, height=None):
    """A small height map in the text form of the SDF format (heights in µm, height(i, j) when given)."""
    height = height or (lambda i, j: ((i * 7 + j * 3) % 11) * 0.1)
    rows = [" ".join(f"{height(i, j):.5f}" for i in range(nx)) for j in range(ny)]
    head = ["aISO-1.0", "ManufacID = Acceptance", "CreateDate = 010120260000", "ModDate = 010120260000",
            f"NumPoints = {nx}", f"NumProfiles = {ny}", "Xscale = 1.0E-6", "Yscale = 1.0E-6", "Zscale = 1.0E-6",
            "Zresolution = 1.0E-9", "Compression = 0", "DataType = 7", "CheckType = 0", "*"]
    with open(path, "w") as f:
        f.write("\n".join(head + rows + ["*", ""]))


def choose_file_type(s, d, text):
    """Picks the file type whose text begins with `text` in a file dialog's type list, by its keys."""
    def combo(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = [e for e in (w or {}).get("inside", []) if e.get("name") == "fileTypeCombo"]
        return hits[0] if hits else None
    box = s.wait("the file type list", combo)
    for attempt in range(3):
        # Keys typed while the dialog is not yet the active window land elsewhere.
        s.activate(d)
        s.click(box)
        time.sleep(0.3)
        s.type(text)
        s.key("Return")
        try:
            s.wait(f"the file type {text!r}", lambda l: (combo(l) or {}).get("text", "").startswith(text), timeout=3)
            return
        except StepFailed:
            s.key("Escape")
            if attempt == 2:
                raise


def current_name_field(s, d):
    """The file-name field of a dialog found again: the window manager may have moved the dialog since
    it appeared."""
    time.sleep(0.3)
    top = next(w for w in s.listing().windows() if w["xid"] == d["xid"])
    return name_fields(top)[0]


def bank_rows(s):
    """The rows of the bank window's list, as the listing shows them."""
    for w in s.listing().windows():
        for e in find(w, id=IDS["IDC_BANK_LIST"]):
            if "rows" in e:
                return e["rows"]
    return []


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


def status_panes(l):
    """The main status bar's pane texts (message, studiable, lock, user mode, page), or None."""
    main = l.window(regex=MAIN)
    bars = [e for e in (main or {}).get("inside", []) if e.get("id") == IDS["AFX_IDW_STATUS_BAR"] and "panes" in e]
    return bars[0]["panes"] if bars else None


def status_bar(s):
    """The status bar with a document open: no studiable and the page, then the opened surface's name
    with its size."""
    path = os.path.join(s.folders["docs"], "status.sdf")
    write_surface(path, nx=16, ny=12)
    start_to_main(s)
    with step(s, "the page pane shows the page of the empty document"):
        panes = s.wait("the status bar's panes", lambda l: (p := status_panes(l)) and p[4].startswith("Page") and p)
        s.check(panes[4] == "Page 1 / 1", f"the page pane shows {panes[4]!r}")
        s.check(panes[1] == "", f"the studiable pane shows {panes[1]!r} without a studiable")
        s.shot("status-bar-empty")
    with step(s, "an opened surface shows in the studiable pane with its size"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+shift+o")
        d, _ = file_dialog(s, before)
        choose_file_type(s, d, "SDF - Surfaces")
        type_into(s, d, current_name_field(s, d), path)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        panes = s.wait("the studiable pane", lambda l: (p := status_panes(l)) and "(16 x 12)" in p[1] and p)
        s.check("status" in panes[1], f"the studiable pane shows {panes[1]!r}")
        s.shot("status-bar-surface")


def open_surface(s, name, nx=16, ny=12, height=None):
    """The program started and a surface file the scenario writes opened: one row in the bank."""
    start_to_main(s)
    open_surface_file(s, name, nx, ny, height)


def open_surface_file(s, name, nx=16, ny=12, height=None):
    """A surface file the scenario writes opened in the running program: one more row in the bank."""
    path = os.path.join(s.folders["docs"], name + ".sdf")
    write_surface(path, nx, ny, height)
    open_studiable_file(s, name, path)


def open_studiable_file(s, name, path):
    """File > Open a Studiable... on a file of the scenario's: a row for it in the bank."""
    with step(s, "Open a Studiable...: one row in the bank"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_OPEN_STUDIABLE")
        d, _ = file_dialog(s, before)
        choose_file_type(s, d, "SDF - Surfaces")
        type_into(s, d, current_name_field(s, d), path)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait(f"a row for {name}.sdf in the bank window", lambda l: any(name in r for r in bank_rows(s)))


def open_uneven_surface(s):
    """The program started to its main window, with a small surface opened: one row in the bank."""
    open_surface(s, "uneven")


def levelled_surface(s):
    """A surface opened, then Operators > Levelling... with a rectangle excluded in its dialog: the
    levelled surface comes into the bank window as a second row."""
    open_uneven_surface(s)
    with step(s, "Operators > Levelling... opens its dialog; a rectangle excluded, OK adds the levelled surface"):
        s.open_menu("Operators")
        s.wait("the Levelling item", lambda l: l.item(id=IDS["ID_OP_LEVELLING"]))
        s.shot("menu-operators-surface")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_LEVELLING")
        # Other new top-level windows (a tip) may come first: the dialog is the one with its caption.
        d = s.wait("the levelling dialog", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                           plain(w.get("title", "")) == "Operator: Levelling"), None))

        def control(name, enabled=True):
            def hit(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS[name]) if w else []
                return hits[0] if hits and (not enabled or hits[0].get("enabled", 1)) else None
            return s.wait(name, hit)
        s.click(control("IDC_LVL_RECT_CONTOUR"))
        s.click(control("IDC_LVL_EXCLUDE"))
        control("IDC_LVL_UNDO")  # enabled once the exclusion is a step
        s.shot("levelling-dialog-excluded")
        s.click(control("IDOK"))
        s.wait_gone("the levelling dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2)
        rows = bank_rows(s)
        s.check(any("Levelled" in r for r in rows), f"no levelled row in the bank window: {rows}")
        s.shot("bank-levelled")


def studies_popup_offers(s, what, command, shot):
    """The Studies popup opened with the command's item in it, its picture kept, then closed."""
    s.open_menu("Studies")
    s.wait(what, lambda l: l.item(id=IDS[command]))
    s.shot(shot)
    s.key("Escape")
    s.wait_gone("the menus", lambda l: l.popups(), timeout=5)


def study_bar(l):
    """The main window's study toolbar, when it shows."""
    main = l.window(regex=MAIN)
    return main and find(main, text="Study Toolbar")


def operators(s):
    """The levelled surface, then Operators > Convert into a disc... with its angle asked."""
    levelled_surface(s)
    with step(s, "the Studies popup offers the surface's studies, its own display study among them"):
        studies_popup_offers(s, "the Pseudo-colour Image item", "ID_STUDIES_PSEUDO_COLOR", "menu-studies-surface")
    with step(s, "Studies > Pseudo-colour Image puts an image frame on the page and shows its study toolbar"):
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
        if not views:
            raise StepFailed("no page view in the main window")
        r = views[0]["rect"]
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


def answer_binarization_dialog(s, before):
    """The binarization dialog that the command opened: one top-level window transient for the main one,
    with its threshold field; Return is its OK."""
    d = new_top_level(s, before, "the binarization dialog")
    s.check(d.get("title") == "Operator: Binarization", f"the dialog is titled {d.get('title')!r}")
    main = s.listing().window(regex=MAIN)
    s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
            "the binarization dialog is not transient for the main window")

    def threshold_field(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = find(w, id=IDS["IDC_BINARY_THRESHOLD_EDIT"]) if w else []
        return hits[0] if hits else None
    s.wait("the threshold field", threshold_field)
    s.shot("binarization-dialog")
    s.key("Return")
    s.wait_gone("the binarization dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


def choose_partition_zone(s, d):
    """A click on the segmented surface of the partition levelling dialog, until OK can be pressed."""
    view = dialog_control(s, d, "IDC_PART_SEGMENTED_VIEW", enabled=False)
    r = view["rect"]
    for fx, fy in ((0.5, 0.04), (0.75, 0.75), (0.25, 0.25), (0.3, 0.7), (0.7, 0.3), (0.9, 0.96)):
        s.xdo("mousemove", str(r["x"] + int(r["w"] * fx)), str(r["y"] + int(r["h"] * fy)))
        s.xdo("click", "1")
        try:
            dialog_control(s, d, "IDOK", timeout=1.5)
            return
        except StepFailed:
            continue
    raise StepFailed("no click on the segmented surface chose a zone")


def answer_operator_dialog(s, before, title, shot, key="Return", act=None):
    """The operator dialog that the command opened: one top-level window titled so, transient for the
    main one; act does the user's part, then the key (Return: its OK, Escape: its Cancel; None: a click on
    its OK) closes it."""
    # The progress window may come first: the dialog is the new window with its title.
    d = dialog_titled(s, before, title)
    main = s.listing().window(regex=MAIN)
    s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
            f"the dialog {title!r} is not transient for the main window")
    s.activate(d)
    if act:
        act(d)
    if key in ("Return", None):
        dialog_control(s, d, "IDOK")
    time.sleep(0.3)
    s.shot(shot)
    if key is None:  # the buttons act pressed keep the focus: OK is clicked
        close_dialog(s, d)
        return
    s.key(key)
    s.wait_gone(f"the dialog {title!r}", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


# The dialogs the binary-image and segmentation commands open: title, and what the user does there.
OPERATOR_DIALOGS = {
    "ID_OP_MORPHOLOGICAL_OPERATIONS": ("Operator: Morphological operations", None),
    "ID_OP_GRAIN_SORTING": ("Operator: Grains sorting", None),
    "ID_OP_BINARY_SEGMENTATION": ("Operator: Binary segmentation of motifs", None),
    "ID_OP_PARTITION_LEVELLING": ("Operator: Partition Levelling", "zone"),
    "ID_OP_BINARY_MASKING": ("Operator: Masking a surface with a binary image", None),
}


def answer_dialog_of(s, command, before, shot):
    """Answers the dialog of the command when it has one."""
    if command not in OPERATOR_DIALOGS:
        return
    title, act = OPERATOR_DIALOGS[command]
    answer_operator_dialog(s, before, title, shot,
                           act=(lambda d: choose_partition_zone(s, d)) if act == "zone" else None)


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


# The commands of run_operator_commands that open a dialog, and its title: confirmed as it opens.
OPERATOR_DIALOG_TITLES = {"ID_OP_AXES_EDITION": "Operator: Axes edition",
                          "ID_OP_MORPHOLOGICAL_FILTERING": "Operator: Morphological Filtering",
                          "ID_OP_ENVELOPE_OPERATOR": "Envelope",
                          "ID_OP_SPATIAL_FILTERING": "Operator: Spatial Filtering",
                          "ID_OP_SURFACE_GENERATOR": "Periodic studiable generator"}


def dialog_titled(s, before, title):
    """The new top-level window with that caption (other new windows, a tip, may come first)."""
    return s.wait(f"the dialog {title!r}", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                          plain(w.get("title", "")) == title), None))


def dialog_control(s, d, name, enabled=True, timeout=10.0):
    """A control of the dialog by its resource name, once it is there (and enabled)."""
    def hit(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = find(w, id=IDS[name]) if w else []
        return hits[0] if hits and (not enabled or hits[0].get("enabled", 1)) else None
    return s.wait(name + (" enabled" if enabled else ""), hit, timeout)


def answer_retouch_dialog(s, before, shots=False):
    """The surface retouch dialog: a brush click in the middle of its preview (one step), then OK."""
    d = dialog_titled(s, before, "Operator: Retouch surface points")
    s.activate(d)
    preview = dialog_control(s, d, "IDC_RTS_PREVIEW", enabled=False)
    r = preview["rect"]
    if shots:
        s.shot("retouch-dialog")
    # The brush follows the pointer: move over the preview, then click.
    for fx, fy in ((0.5, 0.5), (0.3, 0.3)):
        s.xdo("mousemove", str(r["x"] + int(fx * r["w"])), str(r["y"] + int(fy * r["h"])))
        time.sleep(0.2)
        s.xdo("click", "1")
        time.sleep(0.2)
    if shots:
        s.shot("retouch-dialog-two-steps")
    s.click(dialog_control(s, d, "IDOK"))
    s.wait_gone("the retouch dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


def answer_fill_dialog(s, before, shots=False):
    """The fill-in dialog of non-measured points: OK."""
    d = dialog_titled(s, before, "Operator: Fill in of the non-measured points")
    s.activate(d)
    if shots:
        s.shot("fill-dialog")
    s.click(dialog_control(s, d, "IDOK"))
    s.wait_gone("the fill-in dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


# The commands whose dialog a scenario answers on the way.
ANSWERS = {"ID_OP_RETOUCH_SURFACE_POINTS": answer_retouch_dialog, "ID_OP_ERASE_DEFECTS": answer_retouch_dialog,
           "ID_OP_FILL_NON_MEASURED_POINTS": answer_fill_dialog}


def close_dialog(s, d, button="IDOK"):
    s.click(dialog_control(s, d, button))
    s.wait_gone(f"the dialog {d.get('title')!r}", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))


def answer_frequency_edition_dialog(s, before, shot=None):
    """The frequency edition dialog: the default ellipse about the zero frequency excluded, then OK
    (enabled once the mask holds both kinds of frequencies)."""
    d = dialog_titled(s, before, "Operator: Filtering by edition of the frequencies")
    s.click(dialog_control(s, d, "IDC_LVL_EXCLUDE"))
    dialog_control(s, d, "IDC_LVL_UNDO")
    if shot:
        s.shot(shot)
    close_dialog(s, d)


def answer_spectrum_dialog(s, before, shot=None):
    """The spectrum image dialog, answered with its options as they are."""
    d = dialog_titled(s, before, "Operator: Fourier Transform modulus")
    dialog_control(s, d, "IDC_FFT_LOGARITHMIC")
    if shot:
        s.shot(shot)
    close_dialog(s, d)


def run_operator_commands(s, commands):
    """Each (command, names[, answer]) chosen from the Operators menu adds rows holding those names to
    the bank window; answer(s, before) answers the dialog the command opens."""
    for command, names, *answer in commands:
        with step(s, f"Operators > {command} adds {', '.join(names)}"):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            if command in OPERATOR_DIALOG_TITLES:
                answer_operator_dialog(s, before, OPERATOR_DIALOG_TITLES[command], command.lower() + "-dialog")
            if command in ANSWERS:
                ANSWERS[command](s, before)
            answer_dialog_of(s, command, before, command.lower() + "-dialog")
            if answer:
                answer[0](s, before)
            s.wait(f"{len(names)} more rows in the bank window", lambda l: len(bank_rows(s)) == count + len(names))
            rows = bank_rows(s)[count:]
            for name in names:
                s.check(any(name in r for r in rows), f"no row {name!r} in the bank window: {rows}")


def operator_dialog_command(s, command, title, name):
    """Operators > command opens its dialog, titled title, over the main window; Return is its OK and
    a row holding name comes into the bank window."""
    with step(s, f"Operators > {command} opens \"{title}\"; OK adds a row \"{name}\""):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", command)
        d = new_top_level(s, before, f"the dialog {title!r}")
        s.check(d.get("title") == title, f"the dialog is titled {d.get('title')!r}")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                f"the dialog {title!r} is not transient for the main window")
        s.shot(command.lower() + "-dialog")
        s.key("Return")
        s.wait_gone(f"the dialog {title!r}", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
        rows = bank_rows(s)
        s.check(name in rows[-1], f"the last row is not \"{name}\": {rows}")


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


def exit_(s):
    """The window manager's close and File > Exit end the program with code 0, its settings saved."""
    def wm_close(s):
        start_to_main(s)
        with step(s, "the window manager's close"):
            s.activate(s.listing().window(regex=MAIN))
            s.key("alt+F4")
            code = s.wait_exit(10)
            s.check(code == 0, f"the program ended with code {code}")
            settings_saved(s)

    def file_exit(s):
        start_to_main(s)
        with step(s, "File > Exit"):
            s.choose("File", "ID_APP_EXIT", ends=True)
            code = s.wait_exit(10)
            s.check(code == 0, f"the program ended with code {code}")
            settings_saved(s)

    separately(s, wm_close, file_exit)


def translations(s):
    """The translation table beside the program: no note at start, Options > Language, "/MAKELNG", and
    the translation tools of a "/DEBUG" run."""
    s.start()
    with step(s, "the program starts without the translations missing box"):
        first = s.wait(f"window {WELCOME!r}", welcome_or_note, timeout=20)
        s.check(first.get("title") != APP, "the program says its translation file is missing")
    with step(s, "an empty document is chosen"):
        w = s.wait_window(regex=WELCOME, timeout=20)
        s.activate(w)
        select_choice(s, "nothing")
        s.click(welcome_control(s, "IDOK"))
        s.wait_gone("the welcome dialog", lambda l: l.window(regex=WELCOME))
        s.activate(s.wait_window(regex=MAIN))

    def pick_language(command):
        s.open_menu("Options")
        s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
        item = s.wait("the language submenu", lambda l: l.item(id=IDS[command]))
        if not item["enabled"]:
            s.key("Escape", "Escape")
            raise StepFailed(f"{plain(item['text'])!r} is greyed")
        s.click(item)
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)

    with step(s, "Options > Language > Deutsch: checked, the texts without German fall back to English"):
        pick_language("ID_LANGUAGE_GERMAN")
        s.open_menu("Options")
        s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
        german = s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_GERMAN"]))
        s.shot("language-german")
        s.key("Escape", "Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(german["checked"], "'Deutsch' is not checked after choosing it")
        titles = [plain(t["text"]) for t in s.listing().menu_titles()]
        s.check("File" in titles and "Help" in titles, f"the menu bar shows {titles} with an empty German column")
    with step(s, "Options > Language > English again"):
        pick_language("ID_LANGUAGE_ENGLISH")
    s.stop_program()
    with step(s, "/MAKELNG: the table already matches its source text"):
        r = subprocess.run([s.program, "/MAKELNG"], env=s.env, capture_output=True, text=True, timeout=30,
                           cwd=s.folders["home"])
        s.check(r.returncode == 0, f"/MAKELNG ended with code {r.returncode}")
        s.check("le fichier LNG correspond au fichier TXT" in r.stdout, f"/MAKELNG printed {r.stdout.strip()!r}")
    start_to_main(s, "/DEBUG")
    with step(s, "/DEBUG: Options > Translation tools > Export resources shows the export dialog, Esc closes it"):
        s.open_menu("Options")
        s.click(s.wait("the translation tools item", lambda l: l.item(regex="^Translation tools")))
        s.click(s.wait("the translation tools submenu", lambda l: l.item(id=IDS["ID_EXPORT_TRANSLATIONS"])))
        d = s.wait_window(regex="traductions", timeout=10)
        s.activate(d)
        s.shot("export-translations")
        s.key("Escape")
        s.wait_gone("the export dialog", lambda l: l.window(regex="traductions"))
    with step(s, "/DEBUG: Options > [debug] Export menu IDs writes the command-id reference file"):
        path = os.path.join(s.folders["home"], "menu-ids.txt")
        type_file_name(s, path, "Options", "ID_EXPORT_MENU_IDS")
        s.wait("the reference file", lambda l: os.path.exists(path), timeout=10)
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        entries = [x for x in lines[6:] if x.strip()]
        s.check(len(entries) == 94 and entries[4].startswith("ID_OPERATORS_ZOOM"),
                f"the reference file holds {len(entries)} entries, the fifth {entries[4:5]}")
    s.stop_program()


def page_view(s):
    """The page view of an empty document: Print Preview and its zoom, the Edit and Reserves commands
    as their rules enable them, Use Magnetic Grid, and the mouse and keys on the page."""
    start_to_main(s)

    def item_state(title, command):
        s.open_menu(title)
        item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        return item

    def view_entry():
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        # The page view is the frame's first pane.
        views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
        if not views:
            raise StepFailed("no page view in the main window")
        return main, views[0]

    with step(s, "the empty page drawn"):
        s.shot("empty-page")
    with step(s, "File > Print Preview zoomed in twice and out"):
        s.choose("File", "ID_FILE_PRINT_PREVIEW")
        zoom = s.wait("the preview's Zoom In button",
                      lambda l: l.window(regex=MAIN) and find(l.window(regex=MAIN), text="Zoom In"))
        s.shot("preview")
        for n in (1, 2):
            zoom = find(s.listing().window(regex=MAIN), text="Zoom In")
            s.click(zoom[0])
            time.sleep(0.3)
            s.shot(f"preview-zoom-in-{n}")
        out = find(s.listing().window(regex=MAIN), text="Zoom Out")
        if out:
            s.click(out[0])
        close = find(s.listing().window(regex=MAIN), text="Close")
        if not close:
            raise StepFailed("no Close button in the preview")
        s.click(close[0])
        s.wait("the page view back", lambda l: l.window(regex=MAIN) and not find(l.window(regex=MAIN), text="Close"))
    with step(s, "Edit > Select All greyed on a page without frames"):
        s.check(not item_state("Edit", "ID_EDIT_SELECT_ALL")["enabled"], "Select All is enabled without frames")
    with step(s, "Reserves > the order commands greyed without a selection"):
        for command in ("ID_RESERVE_BRING_TO_FRONT", "ID_RESERVE_SEND_TO_BACK", "ID_RESERVE_SHUFFLE_UP",
                        "ID_RESERVE_SHUFFLE_DOWN", "ID_RESERVE_RETRIEVE_DEFAULTS", "ID_RESERVE_SAVE_SETTINGS"):
            s.check(not item_state("Reserves", command)["enabled"], f"{command} is enabled without a selection")
        s.open_menu("Reserves")
        s.shot("reserves-menu")
        s.key("Escape")
    with step(s, "Edit > Use Magnetic Grid toggles its check"):
        before = item_state("Edit", "ID_USE_MAGNETIC_GRID")["checked"]
        s.choose("Edit", "ID_USE_MAGNETIC_GRID")
        after = item_state("Edit", "ID_USE_MAGNETIC_GRID")["checked"]
        s.check(after != before, f"the check stayed {before}")
        s.open_menu("Edit")
        s.shot("edit-menu")
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        s.choose("Edit", "ID_USE_MAGNETIC_GRID")
    with step(s, "a right click on an empty place of the page shows the page menu without Pages info"):
        main, view = view_entry()
        r = view["rect"]
        s.xdo("mousemove", str(r["x"] + r["w"] // 4), str(r["y"] + r["h"] // 4))
        time.sleep(0.1)
        s.xdo("click", "3")
        append = s.wait("the page menu", lambda l: l.item(id=IDS["ID_APPEND_PAGE"]), timeout=10)
        s.shot("page-context-menu")
        info = s.listing().item(id=IDS["ID_PAGES_INFO"])
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        s.check(append["enabled"] and not info, "the page menu shows Pages info or greys Append a Page")
    with step(s, "a selection rectangle dragged on the page"):
        main, view = view_entry()
        r = view["rect"]
        x, y = r["x"] + r["w"] // 3, r["y"] + r["h"] // 3
        s.xdo("mousemove", str(x), str(y))
        time.sleep(0.1)
        s.xdo("mousedown", "1")
        time.sleep(0.1)
        for k in range(1, 7):
            s.xdo("mousemove", str(x + 20 * k), str(y + 15 * k))
            time.sleep(0.05)
        time.sleep(0.3)
        s.shot("selection-rectangle")
        s.xdo("mouseup", "1")
        time.sleep(0.2)
        s.check(s.alive(), "the program ended during the drag")
    with step(s, "Page Down and Page Up on the page"):
        s.activate(main)
        s.key("Next")
        time.sleep(0.3)
        s.shot("page-down")
        s.key("Prior")
        s.check(s.alive(), "the program ended on the page keys")


def context_menu_pick(s, at, keys, shot):
    """The context menu opened by a right click at a screen point, an item reached with the keys and
    picked (its picture kept as <shot>-menu)."""
    s.xdo("mousemove", str(at[0]), str(at[1]))
    s.xdo("click", "3")
    s.wait("the context menu", lambda l: l.popups())
    s.key(*keys)
    time.sleep(0.3)
    s.shot(shot + "-menu")
    s.key("Return")


def step_height(s):
    """A profile with a groove 1 µm deep opened, then Studies > Step Height Measurement: the frame
    with the profile, its step found and the per-step table."""
    open_surface(s, "groove", nx=400, ny=1, height=lambda i, j: -1.0 if 180 <= i < 220 else 0.0)
    general_bar = {"rect": {"w": 0}}
    with step(s, "the Studies popup offers Step Height Measurement for the profile"):
        studies_popup_offers(s, "the Step Height Measurement item", "ID_STUDIES_STEP_HEIGHT", "menu-studies-profile")
    with step(s, "Studies > Step Height Measurement puts the step-height frame on the page with its toolbar"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_STEP_HEIGHT")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        s.shot("step-height-frame")
        general_bar = study_bar(s.listing())[0]
    with step(s, "a click in its graph activates the frame"):
        main = s.listing().window(regex=MAIN)
        views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
        if not views:
            raise StepFailed("no page view in the main window")
        r = views[0]["rect"]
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


def form_and_filters(s):
    """A surface opened, then the form removal commands and the filtering from the Operators menu: each
    opens its dialog over the main window; OK adds the form removed and the form alone, or the waviness
    and the roughness; Cancel adds nothing."""
    open_surface(s, "formed", 60, 50)
    # Each command runs on the current studiable, the last row: the form alone, then the roughness.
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


def resample_mirror_extract(s):
    """A surface opened, then Operators > Resampling..., Symmetries... and Profile extraction...: each
    opens its dialog over the main window, and its OK adds the result to the bank."""
    open_surface(s, "resampled", 60, 40)
    operator_dialog_command(s, "ID_OP_RESAMPLING", "Operator: Resampling", "Resampled")
    operator_dialog_command(s, "ID_OP_SYMMETRIES", "Operator: Surface Symmetries", "Mirrored")
    operator_dialog_command(s, "ID_OP_PROFILE_EXTRACTION", "Operator: Profile Extraction from a Surface",
                            "Extracted profile")
    s.shot("bank-resample-mirror-extract")


def series_conversions(s):
    """A surface opened, then Operators > Convert into a series of profiles... and, on the series it
    gives, the conversion back into a surface: each opens its dialog over the main window and its OK
    adds the result to the bank."""
    open_surface(s, "rows", 60, 40)
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    operator_dialog_command(s, "ID_OP_SERIES_TO_SURFACE",
                            "Operator : Conversion of a Series of Profiles into a Surface", "Converted to a surface")
    s.shot("bank-series-conversions")


def series_addition(s):
    """Two surfaces opened, then Operators > Create a series of surfaces...: its dialog opens over the main
    window with both surfaces on offer and the current one in the series; Escape closes it and the bank
    keeps its two rows."""
    open_surface(s, "rows", 40, 30)
    open_surface_file(s, "columns", 40, 30)
    title = "Operator: Add surfaces in a series"
    with step(s, f"Operators > ID_OP_CREATE_SURFACE_SERIES opens \"{title}\"; Escape adds nothing"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_CREATE_SURFACE_SERIES")
        d = new_top_level(s, before, f"the dialog {title!r}")
        s.check(d.get("title") == title, f"the dialog is titled {d.get('title')!r}")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                f"the dialog {title!r} is not transient for the main window")
        s.shot("series-addition-dialog")
        s.key("Escape")
        s.wait_gone(f"the dialog {title!r}", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.check(len(bank_rows(s)) == count, f"the bank changed: {bank_rows(s)}")


def to_disc(s):
    """Operators > Convert into a disc... on the current surface, its angle typed and Return."""
    with step(s, "Operators > Convert into a disc... adds a disc to the bank"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_SURFACE_TO_DISC")
        d = new_top_level(s, before, "the angle dialog")

        def angle_field(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_GET_VALUE_EDIT"]) if w else []
            return hits[0] if hits else None
        type_into(s, d, s.wait("the angle field", angle_field), "30")
        s.key("Return")
        s.wait_gone("the angle dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)


def disc_dialogs(s):
    """A surface opened and made a disc, then on the disc Operators > Resampling ... and Convert into
    a surface, and on a second disc Profile extraction ...: each opens its dialog over the main window
    and its OK adds the result to the bank."""
    open_surface(s, "textured", 60, 60)
    to_disc(s)
    operator_dialog_command(s, "ID_OP_DISC_RESAMPLING", "Operator: Disc Resampling", "Resampled")
    operator_dialog_command(s, "ID_OP_DISC_TO_SURFACE", "Conversion of a disc",
                            "Meridians of Disc converted to a Surface")
    to_disc(s)
    operator_dialog_command(s, "ID_OP_DISC_PROFILE_EXTRACTION", "Operator: Profile extraction from a disc ...",
                            "Extracted profile")
    s.shot("bank-disc-dialogs")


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


def root_pixels(s):
    """The whole screen as (width, height, RGB bytes)."""
    path = os.path.join(s.dir, "screen.rgb")
    info = subprocess.run(["import", "-window", "root", "-depth", "8", f"rgb:{path}"], env=s.env, capture_output=True,
                          timeout=15)
    geometry = subprocess.run(["xdotool", "getdisplaygeometry"], env=s.env, capture_output=True, text=True,
                              timeout=5).stdout.split()
    if info.returncode != 0 or len(geometry) != 2:
        raise StepFailed("no picture of the screen")
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return int(geometry[0]), int(geometry[1]), data


def label_boxes(s, area):
    """The centres of the measuring cursor's label boxes in the screen area (x, y, w, h): a black
    outline 10 x 14 pixels around a mostly white inside."""
    w, h, px = root_pixels(s)

    def black(x, y):
        i = 3 * (y * w + x)
        return px[i] < 60 and px[i + 1] < 60 and px[i + 2] < 60

    def white(x, y):
        i = 3 * (y * w + x)
        return px[i] > 230 and px[i + 1] > 230 and px[i + 2] > 230

    x0, y0, aw, ah = area
    found = []
    for y in range(max(y0, 0), min(y0 + ah, h - 14)):
        for x in range(max(x0, 0), min(x0 + aw, w - 10)):
            if not black(x, y) or not black(x + 9, y) or not black(x, y + 13) or not black(x + 9, y + 13):
                continue
            if not all(black(x + k, y) and black(x + k, y + 13) for k in range(10)):
                continue
            if not all(black(x, y + k) and black(x + 9, y + k) for k in range(14)):
                continue
            inside = sum(white(x + i, y + j) for i in range(1, 9) for j in range(1, 13))
            if inside >= 60:
                found.append((x + 5, y + 7))
    return found


def cursor_ends(s, area):
    """Cursor points 1 and 2 of the distance measurement, from its labels: each label sits 10 pixels
    beyond its end of the segment."""
    boxes = label_boxes(s, area)
    if len(boxes) != 2:
        raise StepFailed(f"found {len(boxes)} label boxes of the measuring cursor")
    # label 1 is the lower one: the cursor starts from the bottom left
    (x2, y2), (x1, y1) = sorted(boxes, key=lambda b: b[1])
    d = max(((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5, 1)
    ux, uy = (x2 - x1) / d, (y2 - y1) / d
    return (round(x1 + 10 * ux), round(y1 + 10 * uy)), (round(x2 - 10 * ux), round(y2 - 10 * uy))


def study_frames(s, commands):
    """Each (command, menu text) of the Studies menu puts its frame on the page with its study toolbar."""
    for command, what in commands:
        with step(s, f"Studies > {what} puts its frame on the page with its study toolbar"):
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", command)
            s.wait("the study toolbar", study_bar)
            time.sleep(0.5)
            s.shot("frame-" + command.lower())
            s.check(s.alive(), f"the program ended after {what}")


def abbott_and_distance(s):
    """A tilted surface opened, then Studies > Abbott-Firestone Curve and Studies > Distance
    Measurement: both frames on the page; the measuring cursor's first point dragged with the
    mouse, its labels following."""
    open_surface(s, "tilted", nx=40, ny=30, height=lambda i, j: 0.05 * i + 0.03 * j)
    study_frames(s, (("ID_STUDIES_ABBOTT", "Abbott-Firestone Curve"), ("ID_STUDIES_DISTANCE", "Distance Measurement")))
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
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
def combine_dialogs(s):
    """Two surfaces opened, then each command that combines studiables of the bank through its dialog:
    the surface subtraction after a move and the automatic detection, the intercorrelation, the
    patching of the surfaces loaded from disc; then two profiles opened, the second found in the first
    by the profile subtraction, and the join of two profiles. Each OK adds its row to the bank window."""
    def wave(shift):
        return lambda i, j: 0.5 * math.sin(0.4 * (i + shift)) * math.cos(0.3 * j) + ((i + shift) * 7 % 11) * 0.02
    start_to_main(s)
    open_surface_file(s, "first", 40, 30, wave(0))
    open_surface_file(s, "second", 40, 30, wave(3))

    def subtraction(d):
        s.click(dialog_control(s, d, "IDC_SUB_RIGHT"))
        s.click(dialog_control(s, d, "IDC_SUB_AUTOMATIC"))

    def patching(d):
        s.click(dialog_control(s, d, "IDC_PATCH_ALL_FROM_DISC"))

    def previous_b(d):
        """Profile B: the row before the current one, picked in its list."""
        s.click(dialog_control(s, d, "IDC_PAIR_LIST_B"))
        time.sleep(0.3)
        s.key("Up", "Return")
        time.sleep(0.3)

    def profiles(d):
        previous_b(d)
        s.click(dialog_control(s, d, "IDC_PAIR_AUTOMATIC"))

    def join(d):
        previous_b(d)
        s.click(dialog_control(s, d, "IDC_PAIR_TEMPLATE_DETECTION"))

    steps = [("ID_OP_SURFACE_SUBTRACTION", "Operator: Surface subtraction", "Subtracted", subtraction),
             ("ID_OP_INTERCORRELATION", "Operator: Surface intercorrelation", "Intercorrelation", None),
             ("ID_OP_SURFACE_PATCHING", "Operator: Surface patching", "Patched", patching),
             ("ID_OP_PROFILE_SUBSTRACTION", "Operator: Profile substraction", "Subtracted", profiles),
             ("ID_OP_JOIN_TWO_PROFILES", "Operator: Join two profiles", "Joined", join)]
    for command, title, name, act in steps:
        if command == "ID_OP_PROFILE_SUBSTRACTION":
            for profile, shift in (("profile", 0), ("shifted", 40)):
                open_surface_file(s, profile, 200, 1, lambda i, j, k=shift: 0.3 * math.sin(0.13 * (i + k)) + ((i + k) * 7 % 11) * 0.01)
        with step(s, f"Operators > {command} opens \"{title}\"; OK adds a row \"{name}\""):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            answer_operator_dialog(s, before, title, "combine-" + command.lower(), key=None,
                                   act=(lambda d, act=act: act(d)) if act else None)
            s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
            rows = bank_rows(s)
            s.check(name in rows[-1], f"the last row is not \"{name}\": {rows}")
    s.shot("bank-combine")
def write_grey_bitmap(path, w=32, h=24):
    """An 8-bit grey bitmap file, a ramp along X."""
    pal, bits = 256 * 4, w * h
    head = b"BM" + struct.pack("<IHHI", 14 + 40 + pal + bits, 0, 0, 14 + 40 + pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, bits, 3780, 3780, 256, 0)
    palette = b"".join(bytes((k, k, k, 0)) for k in range(256))
    pixels = bytes((i * 7 + j * 3) % 256 for j in range(h) for i in range(w))
    with open(path, "wb") as f:
        f.write(head + info + palette + pixels)


def through_file_dialog(s, how, file_type, path, shot=None):
    """A file dialog opened by `how` (keys, a menu), the path typed under its file type and taken; the
    windows there were, the dialog among them (a question that follows is a new one)."""
    s.activate(s.listing().window(regex=MAIN))
    before = {w["xid"] for w in s.listing().windows()}
    how()
    d, _ = file_dialog(s, before)
    if shot:
        s.shot(shot)
    choose_file_type(s, d, file_type)
    type_into(s, d, current_name_field(s, d), path)
    s.key("Return")
    return before | {d["xid"]}


def open_asking(s, path, file_type, title):
    """Ctrl+Shift+O with the file typed under its file type; the question dialog that follows, active."""
    q = dialog_titled(s, through_file_dialog(s, lambda: s.key("ctrl+shift+o"), file_type, path), title)
    s.activate(q)
    return q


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
def frame_clipboard(s):
    """A surface's frame copied, pasted, deleted and brought back with the Edit menu, a page appended and
    reached with Ctrl+G, then the document locked with a password typed on the keyboard."""
    open_surface(s, "clipboard")

    def item_state(command):
        s.open_menu("Edit")
        item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        return item

    def page_pane(text):
        return s.wait(f"the page pane showing {text!r}", lambda l: (p := status_panes(l)) and p[4] == text and p)

    with step(s, "Edit > Select All, Copy and Paste: the copy comes 10 pixels on"):
        s.choose("Edit", "ID_EDIT_SELECT_ALL")
        s.check(not item_state("ID_EDIT_UNDO")["enabled"], "Undo is enabled before any deletion")
        s.choose("Edit", "ID_EDIT_COPY")
        s.choose("Edit", "ID_EDIT_PASTE")
        time.sleep(0.3)
        s.shot("pasted")
    with step(s, "Edit > Delete takes the pasted frame away; Undo brings it back"):
        s.choose("Edit", "ID_EDIT_CLEAR")
        time.sleep(0.3)
        s.shot("deleted")
        s.check(item_state("ID_EDIT_UNDO")["enabled"], "Undo is greyed after a deletion")
        s.choose("Edit", "ID_EDIT_UNDO")
        time.sleep(0.3)
        s.shot("undone")
        s.check(not item_state("ID_EDIT_UNDO")["enabled"], "Undo stays enabled once used")
    with step(s, "Edit > Append a Page, then Ctrl+G back to page 1"):
        s.choose("Edit", "ID_APPEND_PAGE")
        page_pane("Page 2 / 2")
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+g")
        d = dialog_titled(s, before, "Go to page")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_GOTO_PAGE"), "1")
        s.shot("goto-page")
        close_dialog(s, d)
        page_pane("Page 1 / 2")
    with step(s, "Edit > Lock the Document ... with a new password typed twice"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Edit", "ID_ALLOW_EDITING")
        d = dialog_titled(s, before, "Password")
        s.activate(d)
        for name in ("IDC_PASSWORD_NEW", "IDC_PASSWORD_CONFIRM"):
            s.click(dialog_control(s, d, name))
            s.type("Sesame")
        s.shot("password")
        close_dialog(s, d)
        item = item_state("ID_ALLOW_EDITING")
        s.check(plain(item["text"]).startswith("Unlock the document"), f"the lock item reads {item['text']!r}")
        s.check(not item_state("ID_EDIT_PASTE")["enabled"], "Paste is enabled in a locked document")
        s.open_menu("Edit")
        s.shot("edit-menu-locked")
        s.key("Escape")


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
            with step(s, f"Studies > {texts[command]} on the {kind} puts its frame on the page with its study toolbar"):
                s.activate(s.listing().window(regex=MAIN))
                s.choose("Studies", command)
                s.wait("the study toolbar", study_bar)
                time.sleep(0.5)
                s.shot(kind + "-" + command.lower())
                s.check(s.alive(), f"the program ended after {command}")


def profile_distance(s):
    """An arc of a profile opened, then Studies > Distance Measurement: the frame with its pair of
    bars and results; from its context menu the coordinates of a point with the extremums, the bar
    pairs again and the parameter list."""
    open_surface(s, "arc", nx=400, ny=1, height=lambda i, j: ((25.0 - ((i - 200) * 0.01) ** 2) ** 0.5 - 5.0) * 100)
    with step(s, "the Studies popup offers Distance Measurement for the profile"):
        studies_popup_offers(s, "the Distance Measurement item", "ID_STUDIES_DISTANCE", "menu-studies-profile")
    with step(s, "Studies > Distance Measurement puts the distance frame on the page with its toolbar"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_DISTANCE")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        s.shot("distance-frame")
        general_bar = study_bar(s.listing())[0]
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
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


def rk_chart_critical(s):
    """A grooved profile opened, then Studies > Rk Calculation Profiles and Studies > Critical Size /
    Critical Spacing; a surface opened and converted into a series of profiles, then Studies > Control
    Chart: each frame on the page with its own study toolbar."""
    open_surface(s, "grooved", nx=2000, ny=1,
                 height=lambda i, j: math.sin(2 * math.pi * i / 500) - (20.0 if i % 250 < 4 else 0.0))
    with step(s, "the Studies popup offers Rk Calculation Profiles and Critical Size for the profile"):
        studies_popup_offers(s, "the Rk Calculation Profiles item", "ID_STUDIES_RK_PROFILES", "menu-studies-rk-profile")
        studies_popup_offers(s, "the Critical Size item", "ID_STUDIES_CRITICAL_SIZE", "menu-studies-critical-profile")

    def study_command(command, what):
        with step(s, f"Studies > {what} puts its frame on the page with its study toolbar"):
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", command)
            s.wait("the study toolbar", study_bar)
            time.sleep(0.5)
            s.shot("frame-" + command.lower())
            s.check(s.alive(), f"the program ended after {what}")
    study_command("ID_STUDIES_RK_PROFILES", "Rk Calculation Profiles")
    study_command("ID_STUDIES_CRITICAL_SIZE", "Critical Size / Critical Spacing")
    # rows 4 mm long, so that the default parameter (at its 0.8 mm cut-off) is computed on each
    open_surface_file(s, "rows", 4000, 5, lambda i, j: (1 + j) * 0.1 * math.sin(0.07 * i))
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    with step(s, "the Studies popup offers Control Chart for the series"):
        studies_popup_offers(s, "the Control Chart item", "ID_STUDIES_CONTROL_CHART", "menu-studies-series")
    study_command("ID_STUDIES_CONTROL_CHART", "Control Chart")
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
        views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
        if not views:
            raise StepFailed("no page view in the main window")
        r = views[0]["rect"]
        return r["x"] + dx, r["y"] + dy

    # each new frame comes under the previous one: the summits frame under the profile's own graph
    # frame, the filtered one under the summits frame
    for command, what, shot, dy in (("ID_STUDIES_SUMMITS_HEIGHT", "Summits Height Measurement", "summits", 330),
                                    ("ID_STUDIES_FILTERED_PROFILE", "Roughness and Waviness Profile Curves", "filtered",
                                     700)):
        with step(s, f"the Studies popup offers {what} for the profile"):
            studies_popup_offers(s, f"the {what} item", command, f"menu-studies-{shot}")
        with step(s, f"Studies > {what} puts its frame on the page"):
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", command)
            time.sleep(1.0)
            s.shot(f"{shot}-frame")
            s.check(s.alive(), f"the program ended after {what}")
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
        with step(s, f"Studies > {command} puts its frame on the page with its toolbar"):
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", command)
            s.wait("the study toolbar", study_bar)
            time.sleep(0.5)
            s.shot(shot + "-frame")
            s.check(s.alive(), "the program ended after the study command")
        with step(s, f"the frame's context menu ends with the item that opens {title!r}; OK closes it"):
            main = s.listing().window(regex=MAIN)
            views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
            if not views:
                raise StepFailed("no page view in the main window")
            r = views[0]["rect"]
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
    with step(s, "Studies > Series of Profiles curves puts the series frame on the page with its toolbar"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_PROFILE_SERIES")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        s.shot("series-frame")
        s.check(s.alive(), "the program ended after the study command")
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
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


def pages_as_images(s):
    """A surface opened on a two-page document, then Ctrl+Alt+P: the page dialog lists both pages with a
    preview; OK writes the checked page as a JPEG file. The preference items of Options are there."""
    start_to_main(s)
    open_surface_file(s, "paged")
    base = os.path.join(s.folders["docs"], "page-image")
    with step(s, "a second page, then Ctrl+Alt+P: the page dialog writes the checked page as a JPEG file"):
        s.choose("Edit", "ID_APPEND_PAGE")
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+alt+p")
        d = dialog_titled(s, before, "Print page as ...")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_PPA_FILENAME"), base)
        s.shot("print-page-as")
        close_dialog(s, d)
        s.wait(f"the file {base}.jpg", lambda l: os.path.exists(base + ".jpg"))
    with step(s, "Options offers the general and metrological preferences"):
        s.open_menu("Options")
        listing = s.listing()
        s.shot("menu-options")
        s.key("Escape")
        for name in ("ID_GENERAL_PREFERENCES", "ID_METROLOGICAL_PREFERENCES"):
            s.check(listing.item(id=IDS[name]) is not None, f"{name} is missing from Options")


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
    with step(s, "Studies > Interactive Abbott curve on the profile puts its frame on the page"):
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Studies", "ID_STUDIES_INTERACTIVE_ABBOTT")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        s.shot("profile-interactive-abbott")
        s.check(s.alive(), "the program ended after the interactive curve on the profile")
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]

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


def coloured_box(s, area):
    """The bounding box (x0, y0, x1, y1) of the strongly coloured pixels in the screen area: the curves
    a frame draws on the white and grey page."""
    w, h, px = root_pixels(s)
    x0, y0, aw, ah = area
    xs, ys = [], []
    for y in range(max(y0, 0), min(y0 + ah, h), 2):
        for x in range(max(x0, 0), min(x0 + aw, w), 2):
            i = 3 * (y * w + x)
            r, g, b = px[i], px[i + 1], px[i + 2]
            if max(r, g, b) - min(r, g, b) > 100:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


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
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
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


def series_extraction(s):
    """A wavy surface opened and converted into a series of profiles, then Operators > Extract profiles
    from the series...: its dialog opens over the main window with the series preview and Return adds
    the first profile; a second surface opened, both made a series of surfaces, then Extract surfaces
    from the series...: Return adds the first surface."""
    open_surface(s, "waves", nx=80, ny=12, height=lambda i, j: 0.2 * math.sin(i / 6.0 + j) + 0.05 * j)
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    operator_dialog_command(s, "ID_OP_SERIES_PROFILE_EXTRACTION", "Operator: Profile extraction from a series",
                            "Profile 1")
    open_surface_file(s, "rows", 40, 30)
    def two_surfaces(s, before):
        """The surface on offer copied once more into the series, then OK."""
        d = dialog_titled(s, before, "Operator: Add surfaces in a series")
        s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        try:
            dialog_control(s, d, "IDOK", timeout=4.0)
        except StepFailed:
            # On a busy machine the first click can land before the button takes input.
            s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        close_dialog(s, d)
    run_operator_commands(s, [("ID_OP_CREATE_SURFACE_SERIES", ["Added/Deleted surface(s) from a series"], two_surfaces)])
    operator_dialog_command(s, "ID_OP_SURFACE_EXTRACTION", "Operator: Surface extraction from a series", "Surface 1")
    s.shot("bank-series-extraction")


def popup_item(s, title, command, shot):
    """The popup opened and shot with the command's item in it, then closed; the item."""
    s.open_menu(title)
    item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
    s.shot(shot)
    s.key("Escape")
    s.wait("menus to close", lambda l: not l.popups(), timeout=5)
    return item


def debug_tools(s):
    """A "/DEBUG" run with a surface: Options > [debug] Test de segmentation opens the segmentation
    workbench, whose rendering choice redraws the motifs and where a click shows a motif; Options > [debug] Générer fichier de repérage
    writes the translators' report beside the program; Statistics > Apply Analysis to another
    Populations Source... takes a definition file picked in the open dialog."""
    start_to_main(s, "/DEBUG")
    open_surface_file(s, "segment", 40, 30)
    with step(s, "the Options popup of a \"/DEBUG\" run holds the debug tools"):
        s.activate(s.listing().window(regex=MAIN))
        popup_item(s, "Options", "ID_WRITE_RESOURCE_REPORT", "options-menu")
        popup_item(s, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION", "statistics-menu")
    with step(s, "Options > [debug] Test de segmentation: the workbench on the surface, filled motifs"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_TEST_SEGMENTATION")
        d = dialog_titled(s, before, "Segmentation d'une surface")
        s.activate(d)
        s.shot("segmentation")
        s.click(dialog_control(s, d, "IDC_SEG_FILLED"))
        time.sleep(0.5)
        s.shot("segmentation-filled")
        s.click(dialog_control(s, d, "IDC_SEG_VIEW", enabled=False))
        s.wait("the motif's number", lambda l: (w := next((w for w in l.windows() if w["xid"] == d["xid"]), None))
               and (h := find(w, id=IDS["IDC_SEG_ZONE"])) and h[0].get("text"), timeout=10)
        s.shot("segmentation-zone")
        close_dialog(s, d)
    with step(s, "Options > [debug] Générer fichier de repérage: RcRepFile.txt beside the program"):
        report = os.path.join(os.path.dirname(os.path.abspath(s.program)), "RcRepFile.txt")
        if os.path.exists(report):
            os.remove(report)
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Options", "ID_WRITE_RESOURCE_REPORT")
        s.wait("the report", lambda l: os.path.exists(report) and os.path.getsize(report) > 0, timeout=30)
        with open(report, encoding="utf-8") as f:
            text = f.read()
        s.check("#ELT_BEGIN\n  Dialog IDD_" in text, "the report lists no dialog")
        os.remove(report)
    with step(s, "Statistics > Apply Analysis to another Populations Source...: the file picked"):
        path = os.path.join(s.folders["docs"], "other.sts")
        with open(path, "w") as f:
            f.write("")
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, path, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        time.sleep(0.5)
        s.shot("population-applied")
        s.check(s.listing().window(regex=MAIN) is not None, "the main window is gone")


def addons(s):
    """An add-on study declared in the definition folder beside the program: its item in the Studies
    popup of a surface hands the add-on program its command file and shows the wait dialog until the
    program answers. An add-on operator of the Operators popup waits the same way and puts its result
    into the bank; an external command is offered in Bank > External commands."""
    menus = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(s.program))), "Addon", "menu")
    os.makedirs(menus, exist_ok=True)
    definitions = os.path.join(menus, "st_vlk.txt")
    exchange = os.path.join(s.folders["tmp"], "Addon")
    script, kept = os.path.join(s.folders["docs"], "addon.sh"), os.path.join(s.folders["docs"], "kept.txt")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nsleep 3\ncp '{exchange}/Command/command.txt' '{kept}'\n"
                f"printf 'ATTRIBUTE \"\"done\"\"\\n' > '{exchange}/Results/results.txt'\n")
    os.chmod(script, 0o700)
    with open(definitions, "w") as f:
        f.write(f'PROGRAM ""{script}"" ""x"" NO_EXIT\nMENUITEM Rough eng ST ""Roughness by add-on""\n')
    # The operator copies its input as its result; the external command notes that it ran.
    operator, level = os.path.join(menus, "op_vlk.txt"), os.path.join(s.folders["docs"], "level.sh")
    with open(level, "w") as f:
        f.write(f"#!/bin/sh\nsleep 2\ncp '{exchange}/Data/source.stu' '{exchange}/Data/result.stu'\n"
                f"printf 'ATTRIBUTE \"\"level=1\"\"\\n' > '{exchange}/Results/results.txt'\n")
    os.chmod(level, 0o700)
    with open(operator, "w") as f:
        f.write(f'PROGRAM ""{level}"" """" NO_EXIT\nMENUITEM Level eng OP1 ""Level by add-on""\n')
    commands, ran = os.path.join(menus, "cmd.txt"), os.path.join(s.folders["docs"], "ran.txt")
    noting = os.path.join(s.folders["docs"], "note.sh")
    with open(noting, "w") as f:
        f.write(f"#!/bin/sh\ncp '{exchange}/Command/command.txt' '{ran}'\n")
    os.chmod(noting, 0o700)
    with open(commands, "w") as f:
        f.write(f'PROGRAM ""{noting}"" """" NO_EXIT\nMENUITEM Note eng C ""Note the bank""\n')
    try:
        open_surface(s, "addon")
        with step(s, "the Studies popup ends with the add-on's item"):
            s.activate(s.listing().window(regex=MAIN))
            item = popup_item(s, "Studies", "ID_ADDON_CALL_FIRST", "studies-menu")
            s.check(plain(item["text"]) == "Roughness by add-on", f"the item reads {item['text']!r}")
        with step(s, "Studies > Roughness by add-on: the wait dialog until the add-on answers"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Studies", "ID_ADDON_CALL_FIRST")
            d = s.wait("the wait dialog", lambda l: next((w for w in l.windows() if w["xid"] not in before), None))
            s.shot("addon-wait")
            s.wait_gone("the wait dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()), timeout=20)
            with open(kept) as f:
                s.check(f.read() == "COMMAND Rough ENG METRIC MANUAL\n", "the add-on read another command")
        with step(s, "Operators > Level by add-on: the wait dialog, then the result in the bank"):
            s.activate(s.listing().window(regex=MAIN))
            item = popup_item(s, "Operators", "ID_OP_ADDON_FIRST", "operators-menu")
            s.check(plain(item["text"]) == "Level by add-on", f"the item reads {item['text']!r}")
            rows = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", "ID_OP_ADDON_FIRST")
            d = s.wait("the wait dialog", lambda l: next((w for w in l.windows() if w["xid"] not in before), None))
            s.shot("addon-operator-wait")
            s.wait_gone("the wait dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()), timeout=20)
            s.wait("the result in the bank", lambda l: len(bank_rows(s)) == rows + 1, timeout=10)
            s.shot("addon-operator-result")
        with step(s, "Bank > External commands > Note the bank: the command runs"):
            s.activate(s.listing().window(regex=MAIN))
            s.open_menu("Bank")
            sub = s.wait("the External commands item", lambda l: l.item(text="External commands"))
            s.move(sub)
            note = s.wait("the external command", lambda l: l.item(id=IDS["ID_NO_EXTERNAL_COMMAND"] + 1))
            s.check(plain(note["text"]) == "Note the bank", f"the item reads {note['text']!r}")
            s.check(no_menu_item(s, IDS["ID_NO_EXTERNAL_COMMAND"]), "the placeholder is still there")
            s.shot("external-commands-menu")
            s.click(note)
            s.wait("the command run", lambda l: os.path.exists(ran), timeout=10)
            with open(ran) as f:
                s.check(f.read() == "COMMAND Note ENG METRIC\n", "the command read another command")
    finally:
        for path in (definitions, operator, commands):
            os.remove(path)


def no_menu_item(s, command):
    """No menu item of the open popups has the command."""
    return s.listing().item(id=command) is None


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


# The motifs frame's study toolbar before its symbol button: six buttons and four separators.
MOTIFS_BAR_BEFORE_SYMBOL = (6, 4)


def hover_study_bar_button(s, before, shot):
    """The pointer rests on the study toolbar's button that comes after (buttons, separators) until
    its tip shows; the tip's picture is kept."""
    bar = s.wait("the study toolbar", study_bar)[0]["rect"]
    buttons, separators = before
    # The bar's layout: a 6-pixel border and the 7-pixel gripper, 23-pixel buttons, 8-pixel separators.
    x = bar["x"] + 6 + 7 + 23 * buttons + 8 * separators + 11
    y = bar["y"] + bar["h"] // 2
    s.activate(s.listing().window(regex=MAIN))
    windows = {w["xid"] for w in s.listing().windows()}
    s.xdo("mousemove", str(x), str(y + 6))
    time.sleep(0.2)
    s.xdo("mousemove", str(x), str(y))
    new_top_level(s, windows, "the button's tip", timeout=5)
    time.sleep(0.3)
    s.shot(shot)
    s.xdo("mousemove", str(x), str(y + 200))


def motifs_frame_point(s):
    """A point on the motifs frame's image: the frame comes right of the surface's own image frame, at
    the top of the page (the middle of its image, between the four bumps)."""
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
    return r["x"] + MOTIFS_FRAME_OFFSET[0], r["y"] + MOTIFS_FRAME_OFFSET[1]


MOTIFS_FRAME_OFFSET = (570, 180)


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
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900))
    if not views:
        raise StepFailed("no page view in the main window")
    r = views[0]["rect"]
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


def bank_list(s):
    """The bank window's list as the listing shows it now."""
    for w in s.listing().windows():
        for e in find(w, id=IDS["IDC_BANK_LIST"]):
            return e
    raise StepFailed("no bank list")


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


def write_confocal_file(path, nx=40, ny=30):
    """A confocal surface file: heights in a ramp, the reflection low in the first ten columns."""
    head = b"sip\0" + struct.pack("<III", 4, 1, 1) + bytes(16) + struct.pack("<i", -3)
    offset = struct.pack("<I", 36 + 4 + 68 + 4)
    record = bytes(4) + struct.pack("<ddIIdd", 0.0, 0.0, nx, ny, 0.04, 0.03) + bytes(24) + bytes(4)
    points = b"".join(struct.pack("<hh", 10 * i + 5 * j, 2 if i < 10 else 100) for j in range(ny) for i in range(nx))
    with open(path, "wb") as f:
        f.write(head + offset + record + points)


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
def explorer_entry(s, name):
    """The docked explorer's control of the given id name as the listing shows it now, or None."""
    for w in s.listing().windows():
        for e in find(w, id=IDS[name]):
            return e
    return None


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
def command_files(s):
    """A "/DEBUG" run: Options > "[debug] Execute log file..." runs the command file picked in the open
    dialog and answers it in the status file; Cancel runs nothing."""
    start_to_main(s, "/DEBUG")
    status = os.path.join(s.folders["tmp"], "murelith.log")
    path = os.path.join(s.folders["home"], "two-commands.log")
    with open(path, "w") as f:
        f.write("NEW_DOCUMENT\nSAVE_DOCUMENT result.qrl\n")
    with step(s, "/DEBUG: Options > [debug] Execute log file... and Cancel: nothing runs"):
        s.open_menu("Options")
        s.wait("the command-file item", lambda l: l.item(id=IDS["ID_EXECUTE_COMMAND_FILE"]))
        s.shot("options-menu")
        s.key("Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_EXECUTE_COMMAND_FILE")
        d, _ = file_dialog(s, before)
        s.shot("command-file-dialog")
        s.key("Escape")
        s.wait_gone("the file dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        time.sleep(1)
        s.check(not os.path.exists(status), "a status file was written after Cancel")
    with step(s, "/DEBUG: the picked command file runs and is answered in the status file"):
        type_file_name(s, path, "Options", "ID_EXECUTE_COMMAND_FILE")
        s.wait("the status file", lambda l: os.path.exists(status), timeout=10)
        with open(status, encoding="latin-1") as f:
            answer = f.read()
        # No command keyword runs yet: the answer says the commands failed.
        s.check(answer.startswith("LOG_FILE_ERROR ("), f"the status file holds {answer!r}")
        s.activate(s.wait_window(regex=MAIN))
        s.shot("after-command-file")
    s.stop_program()


def statistics_charts(s):
    """Documents' results files and a populations source (".sts") written, the source picked by
    Statistics > Apply Analysis to another Populations Source..., then Statistics > Control Chart: the
    chart on the page with its own toolbar; from its context menu "Graph Options" takes typed control
    limits (the lower typed as the upper: they swap) and the curve colour popup a colour."""
    start_to_main(s)
    folder = s.folders["docs"]

    def results_file(path, value):
        # UTF-16 with its mark, each line ending with a zero character, as the program writes them
        lines = ["SITE_NAME", "Sa\tSa\t%f\t\u00b5m" % value]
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
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Statistics", "ID_STATISTICS_CONTROL_CHART")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        s.shot("control-chart")
        s.check(s.alive(), "the program ended after Control Chart")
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
    s.stop_program()


SCENARIOS = [("welcome", welcome), ("menus", menus), ("documents", documents), ("shortcuts", shortcuts),
             ("printing", printing), ("page_view", page_view), ("about", about), ("translations", translations),
             ("studiables", studiables), ("operators", operators),
             ("binary_and_filters", binary_and_filters), ("cleaning_operators", cleaning_operators),
             ("binarization", binarization), ("more_operators", more_operators), ("status_bar", status_bar),
             ("zoom", zoom),
             ("step_height", step_height),
             ("form_and_filters", form_and_filters),
             ("resample_mirror_extract", resample_mirror_extract),
             ("series_conversions", series_conversions), ("series_addition", series_addition),
             ("disc_dialogs", disc_dialogs),
             ("filters_and_axes", filters_and_axes),
             ("retouch", retouch),
             ("segmentation_dialogs", segmentation_dialogs),
             ("spectrum_rotation_dialogs", spectrum_rotation_dialogs),
             ("abbott_and_distance", abbott_and_distance),
             ("combine_dialogs", combine_dialogs),
             ("import_export", import_export),
             ("frame_clipboard", frame_clipboard),
             ("bearing_studies", bearing_studies),
             ("profile_distance", profile_distance),
             ("level_studies", level_studies),
             ("rk_chart_critical", rk_chart_critical),
             ("profile_studies", profile_studies),
             ("motifs_and_envelopes", motifs_and_envelopes),
             ("series_of_profiles", series_of_profiles),
             ("flatness", flatness),
             ("hosted_studies", hosted_studies),
             ("contour_analysis", contour_analysis),
             ("pages_as_images", pages_as_images),
             ("grain_studies", grain_studies),
             ("hole_studies", hole_studies),
             ("series_extraction", series_extraction),
             ("debug_tools", debug_tools),
             ("addons", addons),
             ("watershed_studies", watershed_studies),
             ("peak_count", peak_count),
             ("bank_window", bank_window),
             ("fusion_and_parameters", fusion_and_parameters),
             ("operator_strip", operator_strip),
             ("docked_explorer", docked_explorer),
             ("command_files", command_files),
             ("absolute_axes", absolute_axes),
             ("statistics_charts", statistics_charts),
             ("exit", exit_)]
