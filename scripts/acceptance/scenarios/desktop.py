"""The program's own windows: start-up, menus, the page, the status bar, pages and the end."""

import os
import re
import subprocess
import time

from harness import IDS, StepFailed, find, plain
from .files import message_box
from .steps import *  # noqa: F401,F403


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

    with step(s, "Options > Language > Deutsch: a box says no German is installed, English stays checked and the texts English"):
        before = {w["xid"] for w in s.listing().windows()}
        pick_language("ID_LANGUAGE_GERMAN")
        box, text = message_box(s, before)
        s.shot("language-german-not-translated")
        s.check("No translation into Deutsch is installed" in text, f"the box reads {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.open_menu("Options")
        s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
        german = s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_GERMAN"]))
        english = s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_ENGLISH"]))
        s.shot("language-german")
        s.key("Escape", "Escape")
        s.wait_gone("the menus", lambda l: l.popups(), timeout=5)
        s.check(english["checked"] and not german["checked"],
                f"after the box English is {'' if english['checked'] else 'not '}checked and Deutsch "
                f"{'' if german['checked'] else 'not '}checked")
        titles = [plain(t["text"]) for t in s.listing().menu_titles()]
        s.check("File" in titles and "Help" in titles, f"the menu bar shows {titles}, not the English texts")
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
        return main, page_view_of(main)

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


def status_bar(s):
    """The status bar with a document open: no studiable and the page, then the opened surface's name
    with its size."""
    path = os.path.join(s.folders["docs"], "status.sdf")
    write_surface(path, nx=16, ny=12)
    start_to_main(s)
    with step(s, "the page pane shows the page of the empty document"):
        # Until the first idle update the pane holds the text it was sized by ("Page 9999 / 9999").
        panes = s.wait("the status bar's panes",
                       lambda l: (p := status_panes(l)) and p[4].startswith("Page") and "9999" not in p[4] and p)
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
        d = dialog_titled(s, before, "Please enter the password :")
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


def exit_(s):
    """The window manager's close and File > Exit end the program with code 0, its settings saved."""
    def wm_close(s):
        start_to_main(s)
        with step(s, "the window manager's close"):
            main = s.listing().window(regex=MAIN)
            s.activate(main)
            s.key("alt+F4")
            try:
                code = s.wait_exit(10)
            except StepFailed:
                # Under a loaded machine the window manager has been seen to drop the key: a user presses
                # it again. A second refusal is the program's.
                s.shot("close-again")
                s.activate(main)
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


def opengl_driver(s):
    """The start-up report of the trace log names the OpenGL driver: its four lines are filled, and the
    renderer is the one glxinfo names on the same display."""
    def report_fields(_listing=None):
        path = os.path.join(s.folders["tmp"], "QuorlandsSpy4.txt")
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError:
            return None
        text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
        at = text.find("opengl ICD driver informations :")
        if at < 0:
            return None
        fields = {}
        for line in text[at:].splitlines()[1:5]:
            key, _, value = line.partition(": ")
            fields[key.strip()] = value.strip()
        return fields if "File version" in fields else None

    start_to_main(s)
    with step(s, "the report names the driver of the display"):
        fields = s.wait("the OpenGL lines of the start-up report", report_fields, timeout=15)
        for key in ("File", "Company", "Description", "File version"):
            s.check(fields.get(key) not in (None, "", "<unknown>"), f"the report's {key!r} line is {fields.get(key)!r}")
        s.check(".so" in fields.get("File", ""), f"the driver file {fields.get('File')!r} is no shared object")
        info = subprocess.run(["glxinfo", "-B"], env=s.env, capture_output=True, text=True, timeout=30).stdout
        renderer = next((line.split(":", 1)[1].strip() for line in info.splitlines()
                         if line.strip().startswith("OpenGL renderer string:")), None)
        s.check(renderer is not None, "glxinfo -B names no renderer")
        s.check(fields.get("Description") == renderer,
                f"the report names the renderer {fields.get('Description')!r}, glxinfo {renderer!r}")
    s.stop_program()


def preferences(s):
    """Options > "General Preferences...": the magnetic grid and its dots switched off with OK leave the
    page without dots, the sheet shows them off again and so does a new start; Cancel after a change
    keeps the settings; F1 asks the help of the page; "Select formats..." opens the format choice."""
    dot = bytes((128, 128, 255))

    def page_dots():
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        w, h, px = root_pixels(s)
        n = 0
        for y in range(max(r["y"], 0), min(r["y"] + r["h"], h)):
            row = px[3 * (y * w + max(r["x"], 0)):3 * (y * w + min(r["x"] + r["w"], w))]
            n += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == dot)
        return n

    def open_sheet():
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_GENERAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        return d

    def close_sheet(d, button):
        s.click(dialog_control(s, d, button))
        s.wait_gone("the preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.activate(s.wait_window(regex=MAIN))
        time.sleep(0.5)

    def checks(d):
        return tuple(bool(dialog_control(s, d, c).get("checked")) for c in ("IDC_MGP_ACTIVATE", "IDC_MGP_DISPLAY_DOTS"))

    start_to_main(s)
    with step(s, "the empty page shows the magnetic dots"):
        s.check(page_dots() > 0, "no magnetic dots on the page")
    with step(s, 'Options > "General Preferences...": grid and dots off, OK'):
        d = open_sheet()
        s.check(checks(d) == (True, True), f"the grid page shows {checks(d)}")
        s.shot("preferences-magnetic-grid")
        for c in ("IDC_MGP_ACTIVATE", "IDC_MGP_DISPLAY_DOTS"):
            s.click(dialog_control(s, d, c), at_text=True)
        s.wait("both checks cleared", lambda l: checks(d) == (False, False))
        close_sheet(d, "IDOK")
        s.shot("page-without-dots")
        s.check(page_dots() == 0, "the page still shows magnetic dots")
    with step(s, "the sheet reopened shows them off; F1 asks the page's help"):
        d = open_sheet()
        s.check(checks(d) == (False, False), f"the grid page shows {checks(d)}")
        before = {w["xid"] for w in s.listing().windows()}
        s.key("F1")
        note = s.wait("the help's answer", lambda l: next((w for w in l.windows() if w["xid"] not in before), None))
        s.shot("preferences-help")
        s.activate(note)
        s.key("Return")
        s.wait_gone("the help's answer", lambda l: any(w["xid"] == note["xid"] for w in l.windows()))
        s.activate(d)
        close_sheet(d, "IDCANCEL")
    with step(s, "File > Exit and a new start keep the grid off"):
        s.choose("File", "ID_APP_EXIT", ends=True)
        code = s.wait_exit(10)
        s.check(code == 0, f"the program ended with code {code}")
        s.stop_program()
    start_to_main(s)
    with step(s, "after the new start: no dots, the sheet shows them off"):
        s.check(page_dots() == 0, "the page shows magnetic dots after a new start")
        d = open_sheet()
        s.check(checks(d) == (False, False), f"the grid page shows {checks(d)}")
    with step(s, "a change then Cancel leaves the settings"):
        s.click(dialog_control(s, d, "IDC_MGP_DISPLAY_DOTS"), at_text=True)
        s.wait("the dots checked", lambda l: checks(d)[1])
        close_sheet(d, "IDCANCEL")
        s.check(page_dots() == 0, "the page shows magnetic dots after Cancel")
        d = open_sheet()
        s.check(checks(d) == (False, False), f"the grid page shows {checks(d)} after Cancel")
    with step(s, '"Select formats..." on the File Formats page opens the format choice'):
        tabs = s.listing().window(title="Preferences")
        bar = next((e for e in tabs["inside"] if "cells" in e and "File Formats" in e.get("rows", [])), None) if tabs else None
        if bar is None:
            raise StepFailed("no tab \"File Formats\" in the sheet")
        cell = bar["cells"][bar["rows"].index("File Formats")]
        s.xdo("mousemove", str(cell["x"] + cell["w"] // 2), str(cell["y"] + cell["h"] // 2))
        time.sleep(0.1)
        s.xdo("click", "1")
        button = dialog_control(s, d, "IDC_FFP_SELECT_FORMATS")
        s.shot("preferences-file-formats")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(button)
        f = dialog_titled(s, before, "File Formats")
        s.activate(f)
        s.shot("select-file-formats")
        s.click(dialog_control(s, f, "IDCANCEL"))
        s.wait_gone("the format choice", lambda l: any(w["xid"] == f["xid"] for w in l.windows()))
        s.activate(d)
        close_sheet(d, "IDCANCEL")
    metrological_preferences(s)
    s.stop_program()


def metrological_preferences(s):
    """Options > "Metrological Preferences..." on the running program: W set equal to R on "ISO 12085"
    and OK give box 204 and the sheet again with the values as typed, whose Cancel stores nothing; with
    a profile in the document "English" on "Unit Output" and OK rebuild the document under its own name
    (the trace log tells of it), and the norm pages are locked."""
    def open_sheet():
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Options", "ID_METROLOGICAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        return d

    def close_sheet(d, button):
        s.click(dialog_control(s, d, button))
        s.wait_gone("the preferences sheet", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.activate(s.wait_window(regex=MAIN))
        time.sleep(0.5)

    def tab(d, name):
        sheet_tab(s, d, name)

    def english(d):
        return bool(dialog_control(s, d, "IDC_NUP_ENGLISH").get("checked"))

    def log_text():
        try:
            with open(os.path.join(s.folders["tmp"], "QuorlandsSpy4.txt"), "rb") as f:
                raw = f.read()
        except OSError:
            return ""
        return raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")

    reload_line = "INFOS: Numeric or language preferences changed, need to reload the document."
    with step(s, 'Options > "Metrological Preferences...": W equal to R and "English", OK: box 204, the sheet '
                 'again with the typed values'):
        d = open_sheet()
        s.shot("preferences-iso12085")
        type_into(s, d, dialog_control(s, d, "IDC_I12_W"), "0.5")
        tab(d, "Unit Output")
        s.click(dialog_control(s, d, "IDC_NUP_ENGLISH"), at_text=True)
        s.wait("English chosen", lambda l: english(d))
        s.shot("preferences-unit-output-english")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDOK"))
        box = s.wait("box 204", lambda l: next((w for w in l.windows() if w["xid"] not in before
                                                and find(w, regex="W limit must be superior")), None))
        s.shot("preferences-w-limit-box")
        s.activate(box)
        s.key("Return")
        s.wait_gone("box 204", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        w = dialog_control(s, d, "IDC_I12_W")
        s.check(plain(w.get("text", "")) == "0.5", f"the W limit shows {w.get('text')!r} again")
        s.shot("preferences-shown-again")
        tab(d, "Unit Output")
        s.check(english(d), "the sheet shown again lost the English units")
        close_sheet(d, "IDCANCEL")
    with step(s, "Cancel stored nothing: the sheet shows W 2.5 and metric units"):
        d = open_sheet()
        w = dialog_control(s, d, "IDC_I12_W")
        s.check(plain(w.get("text", "")) == "2.5", f"the W limit shows {w.get('text')!r}")
        tab(d, "Unit Output")
        s.check(not english(d), "English units were stored by Cancel")
        close_sheet(d, "IDCANCEL")
        s.check(reload_line not in log_text(), "the document was rebuilt though nothing was stored")
    open_surface_file(s, "ridge", nx=400, ny=1, height=lambda i, j: 0.5 if (i // 40) % 2 else 0.0)
    with step(s, '"English" on "Unit Output", OK: the document rebuilt, its name kept'):
        title = main_title(s)
        d = open_sheet()
        tab(d, "Unit Output")
        s.click(dialog_control(s, d, "IDC_NUP_ENGLISH"), at_text=True)
        s.wait("English chosen", lambda l: english(d))
        close_sheet(d, "IDOK")
        s.wait("the reload line in the trace log", lambda l: reload_line in log_text())
        s.shot("document-in-english-units")
        s.check(main_title(s) == title, f"the title became {main_title(s)!r} (was {title!r})")
        s.check(any("ridge" in r for r in bank_rows(s)), "the profile left the bank with the rebuild")
    with step(s, "with the profile in the bank the norm pages are locked"):
        d = open_sheet()
        w = dialog_control(s, d, "IDC_I12_W", enabled=False)
        s.check(not w.get("enabled", 1), "the W limit can be changed with studiables in the bank")
        s.shot("preferences-iso12085-locked")
        close_sheet(d, "IDCANCEL")




def screen_mode(s):
    """A surface with a study on two pages, Edit > Screen Mode: the page fills the window and the bank
    window hides; the wheel turns to the next page; Edit > Document Mode brings the paper and the bank
    window back."""
    open_surface(s, "screen")
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="screen-mode-study")

    def page_pane(text):
        return s.wait(f"the page pane showing {text!r}", lambda l: (p := status_panes(l)) and p[4] == text and p)

    def bank_shown(l):
        return any(find(w, id=IDS["IDC_BANK_LIST"]) for w in l.windows())

    with step(s, "Edit > Append a Page, then back to the first page"):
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
    with step(s, "Edit > Screen Mode: the bank window hides and Screen Mode is checked"):
        s.check(bank_shown(s.listing()), "the bank window is hidden before the switch")
        s.choose("Edit", "ID_SCREEN_MODE")
        s.wait_gone("the bank window", bank_shown)
        s.open_menu("Edit")
        item = s.wait("the Screen Mode item", lambda l: l.item(id=IDS["ID_SCREEN_MODE"]))
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        s.check(item["checked"], "Screen Mode is not checked in the screen interface")
        time.sleep(0.3)
        s.shot("screen-mode")
    with step(s, "the wheel on the page turns to the second page"):
        main = s.listing().window(regex=MAIN)
        r = page_view_of(main)["rect"]
        s.xdo("mousemove", str(r["x"] + r["w"] // 2), str(r["y"] + r["h"] // 2))
        time.sleep(0.1)
        s.xdo("click", "5")
        page_pane("Page 2 / 2")
        time.sleep(0.5)
        s.shot("screen-mode-page-2")
    with step(s, "Edit > Document Mode: the bank window comes back"):
        s.choose("Edit", "ID_DOCUMENT_MODE")
        s.wait("the bank window", bank_shown)
        time.sleep(0.3)
        s.shot("document-mode")
        s.check(s.alive(), "the program ended after the switch back")


def mini_macros(s):
    """A levelled surface saved through the Mini-macro popup as a mini-macro with the shortcut
    Ctrl+Shift+M, listed in the popup; a second surface opened, the shortcut typed on the page replays
    the levelling on it: the bank gains the second surface's levelled result."""
    levelled_surface(s)
    name = "Levelling check %d" % os.getpid()
    with step(s, "Mini-macro > Save the current document as a mini-macro... with a name and Ctrl+Shift+M"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Mini-macro", "ID_SAVE_AS_MINI_MACRO")
        d = dialog_titled(s, before, "Save as a mini-macro")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_MINI_MACRO_NAME"), name)
        s.click(dialog_control(s, d, "IDC_MINI_MACRO_CTRL"), at_text=True)
        s.click(dialog_control(s, d, "IDC_MINI_MACRO_SHIFT"), at_text=True)
        type_into(s, d, dialog_control(s, d, "IDC_MINI_MACRO_SHORTCUT_KEY"), "m")
        s.wait("the shortcut described", lambda l: any(
            e.get("text") == "Shortcut: Ctrl-Shift-m"
            for w in l.windows() if w["xid"] == d["xid"] for e in find(w, id=IDS["IDC_MINI_MACRO_SHORTCUT_TEXT"])))
        s.shot("save-as-mini-macro")
        close_dialog(s, d)
    with step(s, "the Mini-macro popup lists the new mini-macro"):
        s.open_menu("Mini-macro")
        item = s.wait("the mini-macro's item", lambda l: l.item(id=IDS["ID_MINI_MACRO_FIRST"]))
        s.shot("mini-macro-popup")
        s.key("Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        s.check(plain(item["text"]) == name, f"the first mini-macro reads {item['text']!r}")
    with step(s, "a folder of 48 mini-macros (47 more): menus open without a word, saving one more says the limit once"):
        folder = os.path.join(s.folders["home"], ".local", "share", "quorlands", "MiniMacro", "Surface")
        os.makedirs(folder, exist_ok=True)
        fillers = [os.path.join(folder, "Filler %02d.qrl" % k) for k in range(47)]
        for path in fillers:
            with open(path, "wb") as f:
                f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")

        def limit_box(l, before):
            return next((w for w in l.windows() if w["xid"] not in before and
                         find(w, regex=r"^You can only create 48 mini-macro")), None)
        main = s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        for popup in ("Mini-macro", "Edit", "Mini-macro"):
            s.open_menu(popup)
            if popup == "Mini-macro":
                s.wait("the last mini-macro the menu holds", lambda l: l.item(id=IDS["ID_MINI_MACRO_FIRST"] + 47))
                s.shot("mini-macro-popup-full")
            s.key("Escape")
            s.wait("menus to close", lambda l: not l.popups(), timeout=5)
            s.check(limit_box(s.listing(), before) is None, f"opening {popup} said the limit")
        s.choose("Mini-macro", "ID_SAVE_AS_MINI_MACRO")
        d = dialog_titled(s, before, "Save as a mini-macro")
        s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_MINI_MACRO_NAME"), "One too many")
        close_dialog(s, d)
        b = s.activate(s.wait("the limit said", lambda l: limit_box(l, before)))
        s.shot("mini-macro-limit")
        s.click(find(b, text="OK")[0])
        s.wait_gone("the limit's box", lambda l: any(w["xid"] == b["xid"] for w in l.windows()))
        s.check(not os.path.exists(os.path.join(folder, "One too many.qrl")), "a 49th mini-macro was made")
        s.check(limit_box(s.listing(), before) is None, "the limit was said twice")
        for path in fillers:
            os.remove(path)

    open_surface_file(s, "second")
    with step(s, "Ctrl+Shift+M on the page replays the levelling on the second surface"):
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        r = page_view_of(main)["rect"]
        s.xdo("mousemove", str(r["x"] + r["w"] - 40), str(r["y"] + r["h"] - 40))
        s.xdo("click", "1")
        time.sleep(0.5)
        before_rows = bank_rows(s)
        s.key("ctrl+shift+m")
        s.wait("the levelled result in the bank window", lambda l: len(bank_rows(s)) == len(before_rows) + 1)
        rows = bank_rows(s)
        s.check("Levelled" in rows[-1], f"the new row is not a levelled surface: {rows}")
        s.shot("mini-macro-applied")
        s.check(s.alive(), "the program ended while the mini-macro ran")
    with step(s, "Mini-macro > Manage mini-macros... deletes it"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Mini-macro", "ID_MANAGE_MINI_MACROS")
        d = dialog_titled(s, before, "Management of Mini-macros")
        s.activate(d)

        def listed(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_MINI_MACRO_LIST"]) if w else []
            return hits[0] if hits and any(name in r for r in hits[0].get("rows", [])) else None
        # The list is filled as the dialog opens: its row is clicked once it is there, where it is.
        rows = s.wait("the mini-macro in the list", listed)
        row = next(k for k, r in enumerate(rows["rows"]) if name in r)
        cell = rows["cells"][row]
        s.xdo("mousemove", str(cell["x"] + 20), str(cell["y"] + cell["h"] // 2))
        s.xdo("click", "1")
        s.wait("the mini-macro chosen in the list", lambda l: row in (listed(l) or {}).get("chosen", []))
        s.shot("manage-mini-macros")
        s.click(dialog_control(s, d, "IDC_MINI_MACRO_DELETE"))
        s.wait("the list emptied", lambda l: not any(
            name in r for w in l.windows() if w["xid"] == d["xid"]
            for e in find(w, id=IDS["IDC_MINI_MACRO_LIST"]) for r in e.get("rows", [])))
        close_dialog(s, d)


def palettes(s):
    """Options > "Palette Manager...": "New ..." in the palette editor, a control point added by a double
    click on the strip and recoloured, OK; the new palette copied into the document with ">>", OK; the
    surface frame's palette submenu lists it and picking it changes the frame's pixels; a delete undone
    by Escape leaves the lists as they were."""
    open_surface(s, "palettes", nx=30, ny=20, height=lambda i, j: i + j)

    def open_manager():
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_PALETTE_MANAGER")
        d = dialog_titled(s, before, "Palette Manager")
        s.activate(d)
        return d

    def colour_dialog(before, colour):
        """The colour dialog: the colour typed in its HTML field, then OK."""
        c = new_top_level(s, before, "the colour dialog")
        s.activate(c)
        s.key("alt+h")
        s.key("ctrl+a")
        s.type(colour)
        time.sleep(0.2)
        s.shot("palettes-colour-dialog")
        s.key("Return")
        s.wait_gone("the colour dialog", lambda l: any(w["xid"] == c["xid"] for w in l.windows()))

    def list_pixels(d, name):
        r = dialog_control(s, d, name, enabled=False)["rect"]
        return page_pixels(s, (r["x"], r["y"], r["w"], r["h"]))

    with step(s, "Options > Palette Manager... shows both lists; New ... opens the editor"):
        d = open_manager()
        time.sleep(0.3)
        s.shot("palettes-manager")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_PALETTE_NEW"))
        e = dialog_titled(s, before, "Creation of a new palette")
        s.activate(e)
        s.check(not dialog_control(s, e, "IDC_CUSTOM_PALETTE_REMOVE", enabled=False)["enabled"],
                "Remove current control point is enabled without a point")
    with step(s, "a double click on the strip adds a point, a double click on its marker recolours it"):
        band = dialog_control(s, e, "IDC_CUSTOM_PALETTE_MARKERS", enabled=False)["rect"]
        x, y = band["x"] + band["w"] // 2, band["y"] + band["h"] - 6
        before = {w["xid"] for w in s.listing().windows()}
        s.xdo("mousemove", str(x), str(y))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        colour_dialog(before, "#ff8000")
        s.activate(e)
        s.check(dialog_control(s, e, "IDC_CUSTOM_PALETTE_REMOVE")["enabled"], "no point was added")
        time.sleep(0.3)
        s.shot("palettes-editor-one-point")
        # Second point at the left end, by the button, in another colour.
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, e, "IDC_CUSTOM_PALETTE_ADD"))
        colour_dialog(before, "#0000ff")
        s.activate(e)
        # The marker of the first point: found where the click put it (half-way along the band).
        before = {w["xid"] for w in s.listing().windows()}
        marker_x = band["x"] + 5 + (band["w"] - 10) // 2
        s.xdo("mousemove", str(marker_x), str(band["y"] + band["h"] - 6))
        s.xdo("click", "--repeat", "2", "--delay", "80", "1")
        colour_dialog(before, "#00c000")
        s.activate(e)
        time.sleep(0.3)
        s.shot("palettes-editor-recoloured")
        close_dialog(s, e)
    with step(s, "the new palette goes into the document with >>, then OK"):
        s.activate(d)
        time.sleep(0.3)
        s.shot("palettes-manager-new")
        s.click(dialog_control(s, d, "IDC_PALETTE_TO_DOCUMENT"))
        time.sleep(0.3)
        s.shot("palettes-manager-copied")
        close_dialog(s, d)
    with step(s, "the frame's Palette submenu lists the new palette and picking it recolours the frame"):
        s.activate(s.listing().window(regex=MAIN))
        x, y, w, h = page_view_rect(s)
        page_before = page_pixels(s, (x, y, w, h))
        # The surface's frame sits at the top left of the page: a click activates it, then its own menu.
        at = (x + 120, y + 120)
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        s.wait("the study toolbar", study_bar)
        time.sleep(0.5)
        page_before = page_pixels(s, (x, y, w, h))
        s.xdo("click", "3")
        s.wait("the context menu", lambda l: l.popups())
        item = s.wait("the Palette item", lambda l: l.item(text="Palette"))
        s.click(item)
        sub = s.wait("the palette submenu", lambda l: len(l.popups()) > 1 and l.popups())
        menus = {p.get("menu") for p in sub}
        entries = [i for i in s.listing().menu_items() if i.get("menu") in menus and not i["popup"] and
                   54000 <= i["id"] < 55000]
        s.check(len(entries) >= 5, f"the palette submenu has {len(entries)} palettes")
        s.shot("palettes-submenu")
        # The document of an empty start has the four standard palettes: the copy is the fifth.
        new = next((i for i in entries if i["id"] == 54000 + 4), None)
        s.check(new is not None, "the palette submenu has no fifth palette")
        s.click(new)
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        time.sleep(0.8)
        s.shot("palettes-frame-recoloured")
        changed = changed_frame_pixels(page_before, page_pixels(s, (x, y, w, h)))
        s.check(changed > 500, f"picking the new palette changed {changed} pixels of the page")
    with step(s, "Escape in the manager after a delete leaves both lists as they were"):
        d = open_manager()
        time.sleep(0.3)
        lists_before = [list_pixels(d, n) for n in ("IDC_PALETTE_APP_LIST", "IDC_PALETTE_DOC_LIST")]
        app = dialog_control(s, d, "IDC_PALETTE_APP_LIST", enabled=False)["rect"]
        # The application list's fifth item, its first custom palette (rows of 25 pixels).
        s.xdo("mousemove", str(app["x"] + app["w"] // 2), str(app["y"] + 2 + 12 + 25 * 4))
        s.xdo("click", "1")
        s.check(dialog_control(s, d, "IDC_PALETTE_DELETE")["enabled"], "Delete is greyed for a custom palette")
        s.click(dialog_control(s, d, "IDC_PALETTE_DELETE"))
        time.sleep(0.3)
        s.shot("palettes-manager-deleted")
        s.key("Escape")
        s.wait_gone("the palette manager", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        d = open_manager()
        time.sleep(0.3)
        lists_after = [list_pixels(d, n) for n in ("IDC_PALETTE_APP_LIST", "IDC_PALETTE_DOC_LIST")]
        s.shot("palettes-manager-reopened")
        s.check(lists_after == lists_before, "the lists changed after Escape")
        close_dialog(s, d)
