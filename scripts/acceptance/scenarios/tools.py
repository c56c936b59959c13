"""The tools of a "/DEBUG" run, add-ons and command files."""

import os
import time

from harness import IDS, find, plain
from .steps import *  # noqa: F401,F403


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
