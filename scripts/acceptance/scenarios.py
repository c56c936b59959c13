"""The acceptance scenarios: what a user does with the program, step by step.

Each scenario is a function of a fresh Session; it starts the program itself. A step is a named block:
when it fails the runner reports the step, the reason and the screenshot taken at that moment.
"""

import contextlib
import os
import re
import subprocess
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

def start_to_welcome(s):
    s.start()
    with step(s, "the welcome dialog opens"):
        # Without translation tables the program says so once at start-up: read and confirmed.
        def welcome_or_note(l):
            note = l.window(APP)
            return l.window(regex=WELCOME) or (note if note and find(note, regex="translations") else None)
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


def start_to_main(s):
    """Starts the program and dismisses the welcome dialog with an empty document."""
    start_to_welcome(s)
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
    def shown(l):
        w = next((w for w in l.windows() if w["xid"] == top["xid"]), None)
        return w and any(e["rect"] == field["rect"] and e.get("text") == text for e in w["inside"])
    for attempt in range(3):
        s.click(field)
        s.key("ctrl+a")
        s.type(text)
        try:
            s.wait(f"{text!r} in the field", shown, timeout=2)
            return
        except StepFailed:
            if attempt == 2:
                raise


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


SCENARIOS = [("welcome", welcome), ("menus", menus), ("documents", documents), ("shortcuts", shortcuts),
             ("printing", printing), ("about", about), ("exit", exit_)]
