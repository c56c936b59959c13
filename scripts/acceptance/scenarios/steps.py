"""The steps the acceptance scenarios share: the program started to its main window, menus, file
dialogs, the bank, operator dialogs, study frames on the page, pictures of the screen, and the small
files the scenarios write.

Every area module takes this module whole (`from .steps import *`): the standard modules and harness
names imported here come with it.
"""

import contextlib
import os
import re
import subprocess
import struct
import time

from harness import IDS, StepFailed, find, grab, plain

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
    print(f"    {name} (at {time.monotonic() - s.began:.1f} s)", flush=True)
    try:
        yield
    except StepFailed as e:
        raise StepFailed(f"step '{name}': {e}") from None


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
    # Only a window that holds a text field counts: another window may come and go first (one without
    # a title was taken for the dialog under load, and waited for in vain).
    def dialog(l):
        new = [w for w in l.windows() if w["xid"] not in before and name_fields(w)]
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
        """The field as the window shows it now: a dialog may still be laying itself out, or the field
        was listed before the window manager framed and moved the dialog. Found again by what stays
        when it moves (its window handle, its name), by its place only when it has neither."""
        w = next((w for w in l.windows() if w["xid"] == top["xid"]), None)
        if not w:
            return None
        for key in ("hwnd", "name"):
            if field.get(key):
                same = [e for e in w["inside"] if e.get(key) == field[key]]
                if len(same) == 1:
                    return same[0]
        return next((e for e in w["inside"] if e["rect"] == field["rect"]), None)

    def shown(l):
        e = current(l)
        return e and e.get("text") == text
    for attempt in range(3):
        # Made the active window again first: on a loaded display the window manager may not have
        # given it the input yet when the first keys go.
        s.activate(top)
        # Read after the window is placed: where it stood before may be a title bar off.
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
                # Where the input went and where the field was said to be: enough to tell a stale listing
                # from a window that took no input.
                mouse = s.xdo("getmouselocation").strip()
                geometry = " ".join(subprocess.run(["xwininfo", "-id", str(top["xid"])], capture_output=True, text=True,
                                                   env=s.env).stdout.split())
                raise StepFailed(f"{text!r} never reached the field (the input focus is on {focus!r}; the field "
                                 f"listed at {field['rect']}, the pointer {mouse}; the window: {geometry[:300]})") from None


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


def new_tip(s, before, what, timeout=10):
    """A tip that was not showing at `before` (its X ids); the listing keeps tips apart from windows, so
    none is taken for a dialog."""
    return s.wait(what, lambda l: next((t for t in l.tips() if t["xid"] not in before), None), timeout)


def separately(s, *runs):
    """Runs each part with a start of its own: a part that fails is reported and the next one still runs."""
    for run in runs:
        try:
            run(s)
        except StepFailed as e:
            s.check(False, str(e))
        s.stop_program()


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
    # Keys sent before the list holds the type pick another one, or none.
    items = s.wait(f"the file type list holding {text!r}",
                   lambda l: (lambda i: i if any(t.startswith(text) for t in i) else None)(
                       (combo(l) or {}).get("items", [])))
    index = next(k for k, t in enumerate(items) if t.startswith(text))
    for attempt in range(3):
        # Keys typed while the dialog is not yet the active window land elsewhere; the list is found
        # again once the dialog is placed.
        s.activate(d)
        s.click(combo(s.listing()))
        s.wait("the file type list open", lambda l: l.popups())
        # Moved to by rows, not found by typing its text: a pause between typed keys under load
        # starts the list's search again from the key after it.
        s.key("Home", *["Down"] * index, "Return")
        try:
            s.wait(f"the file type {text!r}", lambda l: not l.popups() and
                   (combo(l) or {}).get("text", "").startswith(text), timeout=3)
            return
        except StepFailed:
            if s.listing().popups():
                s.key("Escape")
            if attempt == 2:
                raise


def current_name_field(s, d):
    """The file-name field of a dialog, where it is once the window manager has placed the dialog (it
    shows before that, and lays itself out again in the frame it gets)."""
    return name_fields(s.placed(d))[0]


def bank_rows(s):
    """The rows of the bank window's list, as the listing shows them."""
    for w in s.listing().windows():
        for e in find(w, id=IDS["IDC_BANK_LIST"]):
            if "rows" in e:
                return e["rows"]
    return []


def status_panes(l):
    """The main status bar's pane texts (message, studiable, lock, user mode, page), or None."""
    main = l.window(regex=MAIN)
    bars = [e for e in (main or {}).get("inside", []) if e.get("id") == IDS["AFX_IDW_STATUS_BAR"] and "panes" in e]
    return bars[0]["panes"] if bars else None


def open_surface(s, name, nx=16, ny=12, height=None, args=()):
    """The program started (with the arguments) and a surface file the scenario writes opened: one row
    in the bank."""
    start_to_main(s, *args)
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


def open_uneven_surface(s, *args):
    """The program started to its main window (with the arguments), with a small surface opened: one
    row in the bank."""
    open_surface(s, "uneven", args=args)


def levelled_surface(s, *args):
    """A surface opened (the program started with the arguments), then Operators > Levelling... with a
    rectangle excluded in its dialog: the levelled surface comes into the bank window as a second row."""
    open_uneven_surface(s, *args)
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
        # Its controls are clicked where they are once the window manager has placed it.
        s.activate(d)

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
    """A control of the dialog by its resource name, once it is there (and enabled) and the dialog is
    where the X server has it: a dialog is listed before the window manager has framed and moved it,
    and a click at the place listed then lands a title bar off."""
    def hit(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = find(w, id=IDS[name]) if w else []
        if not (hits and (not enabled or hits[0].get("enabled", 1))):
            return None
        return hits[0] if s.at_place(l, d["xid"]) else None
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


def root_pixels(s):
    """The whole screen as (width, height, RGB bytes)."""
    path = os.path.join(s.dir, "screen.rgb")
    taken = grab(s.env, ["-depth", "8", f"rgb:{path}"])
    geometry = subprocess.run(["xdotool", "getdisplaygeometry"], env=s.env, capture_output=True, text=True,
                              timeout=5).stdout.split()
    if taken is None or len(geometry) != 2:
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


def menu_frame(s, menu, command, what, shot=None, toolbar=True, pause=0.5, alive=True):
    """menu > what (the command) puts its frame on the page: picks the command in the main window, waits
    for the study toolbar (unless toolbar is False), keeps a picture after the pause (shot, or
    frame-<command>) and checks that the program still runs (unless alive is False). Returns the study
    toolbar's entry as it shows then, or None."""
    s.activate(s.listing().window(regex=MAIN))
    s.choose(menu, command)
    if toolbar:
        s.wait("the study toolbar", study_bar)
    time.sleep(pause)
    s.shot(shot or "frame-" + command.lower())
    if alive:
        s.check(s.alive(), f"the program ended after {what}")
    bar = study_bar(s.listing())
    return bar[0] if bar else None


def study_frame(s, command, what, shot=None, title=None, toolbar=True, pause=0.5, alive=True):
    """Studies > what (the command), as menu_frame does it, in a step of its own (titled title, or after what)."""
    with step(s, title or f"Studies > {what} puts its frame on the page with its study toolbar"):
        return menu_frame(s, "Studies", command, what, shot, toolbar, pause, alive)


def study_frames(s, commands):
    """Each (command, menu text) of the Studies menu puts its frame on the page with its study toolbar."""
    for command, what in commands:
        study_frame(s, command, what)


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


def popup_item(s, title, command, shot):
    """The popup opened and shot with the command's item in it, then closed; the item."""
    s.open_menu(title)
    item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
    s.shot(shot)
    s.key("Escape")
    s.wait("menus to close", lambda l: not l.popups(), timeout=5)
    return item


def no_menu_item(s, command):
    """No menu item of the open popups has the command."""
    return s.listing().item(id=command) is None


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
    tips = {t["xid"] for t in s.listing().tips()}
    s.xdo("mousemove", str(x), str(y + 6))
    time.sleep(0.2)
    s.xdo("mousemove", str(x), str(y))
    new_tip(s, tips, "the button's tip", timeout=5)
    time.sleep(0.3)
    s.shot(shot)
    s.xdo("mousemove", str(x), str(y + 200))


def page_view_of(main):
    """The page view of the main window's listing: the frame's first pane."""
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900)) if main else []
    if not views:
        raise StepFailed("no page view in the main window")
    return views[0]


def motifs_frame_point(s):
    """A point on the motifs frame's image: the frame comes right of the surface's own image frame, at
    the top of the page (the middle of its image, between the four bumps)."""
    main = s.listing().window(regex=MAIN)
    r = page_view_of(main)["rect"]
    return r["x"] + MOTIFS_FRAME_OFFSET[0], r["y"] + MOTIFS_FRAME_OFFSET[1]


MOTIFS_FRAME_OFFSET = (570, 180)


def bank_list(s):
    """The bank window's list as the listing shows it now."""
    for w in s.listing().windows():
        for e in find(w, id=IDS["IDC_BANK_LIST"]):
            return e
    raise StepFailed("no bank list")


def write_confocal_file(path, nx=40, ny=30):
    """A confocal surface file: heights in a ramp, the reflection low in the first ten columns."""
    head = b"sip\0" + struct.pack("<III", 4, 1, 1) + bytes(16) + struct.pack("<i", -3)
    offset = struct.pack("<I", 36 + 4 + 68 + 4)
    record = bytes(4) + struct.pack("<ddIIdd", 0.0, 0.0, nx, ny, 0.04, 0.03) + bytes(24) + bytes(4)
    points = b"".join(struct.pack("<hh", 10 * i + 5 * j, 2 if i < 10 else 100) for j in range(ny) for i in range(nx))
    with open(path, "wb") as f:
        f.write(head + offset + record + points)


def explorer_entry(s, name):
    """The docked explorer's control of the given id name as the listing shows it now, or None."""
    for w in s.listing().windows():
        for e in find(w, id=IDS[name]):
            return e
    return None


def window_size(s, top):
    """A top-level window's inside size as the X server has it (width, height)."""
    out = s.xdo("getwindowgeometry", str(int(top["xid"], 0)))
    m = re.search(r"Geometry:\s*(\d+)x(\d+)", out)
    if not m:
        raise StepFailed(f"no geometry of the window {top.get('title')!r}: {out!r}")
    return int(m.group(1)), int(m.group(2))


def page_view_entry(s):
    main = s.listing().window(regex=MAIN)
    views = find(main, id=IDS.get("AFX_IDW_PANE_FIRST", 0xE900)) if main else []
    if not views:
        raise StepFailed("no page view in the main window")
    return views[0]


def page_view_rect(s):
    r = page_view_entry(s)["rect"]
    return r["x"], r["y"], r["w"], r["h"]


def page_pixels(s, area):
    """The screen's pixels in the area (x, y, w, h), row by row, as RGB bytes."""
    w, _, px = root_pixels(s)
    x0, y0, aw, ah = area
    return aw, b"".join(px[3 * ((y0 + y) * w + x0):3 * ((y0 + y) * w + x0 + aw)] for y in range(ah))


def settled_pixels(s, area, before=None, changed=0, timeout=10.0):
    """The pixels of a screen area once the program has drawn them: two pictures in a row alike and, with
    before, more than `changed` pixels other than in it. Past the timeout, the picture as it is then: the
    caller's check tells what is wrong with it."""
    last = [None]

    def drawn(l):
        now = page_pixels(s, area)
        done = now == last[0] and (before is None or changed_frame_pixels(before, now, everywhere=True) > changed)
        last[0] = now
        return now if done else None
    try:
        return s.wait("the picture drawn" + (f" ({changed} pixels or more changed)" if before else ""), drawn, timeout)
    except StepFailed:
        return page_pixels(s, area)


def changed_frame_pixels(before, after, everywhere=False, where=None):
    """How many pixels differ between two pictures of one area; unless everywhere, only where the first
    picture was not white paper or grey background (what the frames drew). With a list as where, the
    changed pixels' (x, y) in the area go into it."""
    w, a = before
    _, b = after
    n = 0
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] == b[i:i + 3]:
            continue
        if not everywhere and (a[i] == a[i + 1] == a[i + 2]) and a[i] in (255, 0xC0, 0x80, 0xA0, 0xF0):
            continue
        n += 1
        if where is not None:
            where.append(((i // 3) % w, (i // 3) // w))
    return n


def edit_item(s, command):
    """The Edit menu's item as it shows when the menu opens."""
    s.open_menu("Edit")
    item = s.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
    s.key("Escape")
    s.wait("menus to close", lambda l: not l.popups(), timeout=5)
    return item


def answer_save_question(s, before, answer, shot):
    """The save-modified question (a box titled as the program, over the main window): answered by a
    click on the button (Yes, No, Cancel)."""
    def box(l):
        return next((w for w in l.windows() if w["xid"] not in before and plain(w.get("title", "")) == APP and
                     find(w, regex=r"^Save changes to ")), None)
    b = s.wait("the question whether to save the changes", box)
    # Its buttons where they are once the window manager has placed the box: the box shows in the
    # listing as soon as the program shows it, and a click at a place read before the window manager
    # moved it would miss the button, and the box would never close.
    b = s.activate(b)
    if shot:
        s.shot(shot)
    buttons = find(b, text=answer)
    if not buttons:
        raise StepFailed(f"no button {answer!r} in the question")
    s.click(buttons[0])
    if answer != "Cancel":
        # Yes or No on the way out: the program may be gone before the listing shows the box gone.
        s.wait("the question to close", lambda l: (s.proc is not None and s.proc.poll() is not None) or
               not any(w["xid"] == b["xid"] for w in l.windows()))
        return
    s.wait_gone("the question", lambda l: any(w["xid"] == b["xid"] for w in l.windows()))


def sheet_tab(s, d, name):
    """A click on the sheet's tab of that name. A sheet's tabs stand in rows that all show; a single row
    wider than its control scrolls, and then its right scroll arrow is clicked until the tab shows clear
    of the arrows."""
    def bar_of(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        return next((e for e in w["inside"] if "cells" in e and name in e.get("rows", [])), None) if w else None

    def inside(c, r, margin=0):
        return c["x"] >= r["x"] and c["x"] + c["w"] <= r["x"] + r["w"] - margin
    for _ in range(12):
        bar = s.wait(f"the tab {name!r}", bar_of)
        c = bar["cells"][bar["rows"].index(name)]
        r = bar["rect"]
        if all(inside(cell, r) for cell in bar["cells"]) or inside(c, r, 40):
            break
        s.xdo("mousemove", str(r["x"] + r["w"] - 6), str(c["y"] + c["h"] // 2))
        time.sleep(0.1)
        s.xdo("click", "1")
        time.sleep(0.2)
    s.xdo("mousemove", str(c["x"] + c["w"] // 2), str(c["y"] + c["h"] // 2))
    time.sleep(0.1)
    s.xdo("click", "1")
    s.wait(f"the tab {name!r} selected", lambda l: (bar_of(l) or {}).get("selected") == bar["rows"].index(name))
    time.sleep(0.3)
