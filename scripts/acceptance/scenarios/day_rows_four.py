"""What a user's fourth day met: a template applied over unsaved frames, the bank's highlight after an
operator of several results, and a language with no translation."""

import math
import time

from harness import IDS, StepFailed, find, plain
from .files import message_box
from .steps import *  # noqa: F401,F403


def save_question(s, before):
    """The save-modified question that came up since `before`, or None."""
    return next((w for w in s.listing().windows() if w["xid"] not in before and plain(w.get("title", "")) == APP and
                 find(w, regex=r"^Save changes to ")), None)


def template_asks_to_save(s):
    """Ctrl+T on a document with an unsaved frame: the save question comes first; Escape (Cancel) keeps
    the document and opens nothing; No goes on to the template's open dialog, whose Cancel keeps the
    document too."""
    open_surface(s, "unsaved", nx=40, ny=30, height=lambda i, j: math.sin(i / 5.0) + 0.3 * math.cos(j / 4.0))
    with step(s, "Ctrl+T: the question whether to save the changes, before anything else"):
        main = s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+t")
        box = s.wait("the save question", lambda l: save_question(s, before))
        box = s.activate(box)
        s.shot("template-save-question")
        others = [w.get("title") for w in s.listing().windows() if w["xid"] not in before and w["xid"] != box["xid"]]
        s.check(not others, f"other windows came with the question: {others}")
    with step(s, "Escape: the question closes, the document keeps its row and no dialog opens"):
        s.key("Escape")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        time.sleep(1.0)
        s.shot("template-cancelled")
        new = [w.get("title") for w in s.listing().windows() if w["xid"] not in before]
        s.check(not new, f"windows opened after Cancel: {new}")
        s.check(len(bank_rows(s)) == 1, f"the bank holds {bank_rows(s)}")
        s.check(main_title(s).startswith("Untitled"), f"the title is {main_title(s)!r}")
    with step(s, "Ctrl+T, No: the open dialog of the template; its Cancel keeps the document"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.key("ctrl+t")
        answer_save_question(s, before, "No", "template-question-again")
        d, _ = file_dialog(s, before)
        s.shot("template-open-dialog")
        s.check(plain(d.get("title", "")) == "Open a document as template", f"the dialog is titled {d.get('title')!r}")
        s.key("Escape")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        time.sleep(0.5)
        s.check(len(bank_rows(s)) == 1, f"the bank holds {bank_rows(s)}")
    s.stop_program()


def bank_selected(s):
    """The bank window's selected row, as the listing shows it: (index, text), or (None, None)."""
    for w in s.listing().windows():
        for e in find(w, id=IDS["IDC_BANK_LIST"]):
            if "rows" in e:
                i = e.get("selected", -1)
                return (i, e["rows"][i]) if 0 <= i < len(e["rows"]) else (None, None)
    return None, None


def bank_on_working_result(s):
    """Operators > Form removal, then Polynomial form removal: after each, the bank window highlights the
    studiable without the form, the one the status bar names and the next command works on, not the form
    alone listed last."""
    open_surface(s, "bowl", nx=100, ny=80,
                 height=lambda i, j: 0.0005 * ((i - 50) ** 2 + (j - 40) ** 2) + 0.2 * math.sin(i / 3.0) * math.cos(j / 4.0))
    rows = 1
    for command, title, shot in (("ID_OP_FORM_REMOVAL", "Operator: Form removal", "form-removal"),
                                 ("ID_OP_POLYNOMIAL_FORM_REMOVAL", "Operator: Form removal", "polynomial-form-removal")):
        if rows > 1:  # a surface of its own, current once opened
            open_surface_file(s, "tilted", nx=90, ny=70, height=lambda i, j: 0.01 * i + 0.2 * math.sin(i / 3.0 + j / 5.0))
            rows += 1
        with step(s, f"{command}, OK: the bank highlights the studiable without the form"):
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Operators", command)
            answer_operator_dialog(s, before, title, shot + "-dialog")
            rows += 2
            s.wait("both results in the bank", lambda l: len(bank_rows(s)) == rows, timeout=30)
            time.sleep(0.8)
            s.shot(shot + "-bank")
            index, text = bank_selected(s)
            pane = (status_panes(s.listing()) or ["", ""])[1]
            s.check(index == rows - 2 and "Form removed" in (text or ""),
                    f"the bank highlights row {index} {text!r} of {bank_rows(s)}")
            s.check("Form removed" in pane, f"the status bar names {pane!r}")
    s.stop_program()


def language_checked(s):
    """The Language submenu's checked items, by their resource names."""
    s.activate(s.listing().window(regex=MAIN))
    s.open_menu("Options")
    s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
    s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_ENGLISH"]))
    time.sleep(0.3)
    names = {IDS[n]: n for n in ("ID_LANGUAGE_FRENCH", "ID_LANGUAGE_ENGLISH", "ID_LANGUAGE_GERMAN",
                                 "ID_LANGUAGE_ITALIAN", "ID_LANGUAGE_SPANISH")}
    checked = [names[e["id"]] for e in s.listing().menu_items() if e.get("id") in names and e.get("checked")]
    return checked


def language_untranslated_kept(s):
    """Options > Language > Deutsch with no German translation installed: after the box the menu checks
    English, and a new start of the program still does."""
    start_to_main(s)
    with step(s, "Options > Language > Deutsch: the box says no translation into it is installed"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.open_menu("Options")
        s.click(s.wait("the language submenu's item", lambda l: l.item(regex="^Lang")))
        s.click(s.wait("the language submenu", lambda l: l.item(id=IDS["ID_LANGUAGE_GERMAN"])))
        box, text = message_box(s, before)
        s.shot("language-german-not-translated")
        s.check("No translation into Deutsch is installed" in text, f"the box reads {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    with step(s, "the Language submenu checks English, not Deutsch"):
        checked = language_checked(s)
        s.shot("language-menu-after")
        s.key("Escape", "Escape")
        s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        s.check(checked == ["ID_LANGUAGE_ENGLISH"], f"the submenu checks {checked}")
    s.stop_program()
    start_to_main(s)
    with step(s, "a new start: the Language submenu still checks English"):
        checked = language_checked(s)
        s.shot("language-menu-next-start")
        s.key("Escape", "Escape")
        s.check(checked == ["ID_LANGUAGE_ENGLISH"], f"the submenu checks {checked} after a new start")
    s.stop_program()
