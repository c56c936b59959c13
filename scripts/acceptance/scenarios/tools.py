"""The tools of a "/DEBUG" run, add-ons and command files."""

import os
import shutil
import struct
import subprocess
import time

from harness import IDS, find, plain
from .steps import *  # noqa: F401,F403
from .files import message_box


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
    program answers; the answer's two text blocks and two parameters become a frame on the page, and
    the add-on is called again at once (AUTO). The recall button of the frame's toolbar calls it with
    the last settings (SEMI_AUTO). An add-on operator of the Operators popup waits the same way and puts
    its result into the bank; an external command is offered in Bank > External commands. The document
    saved, closed and reopened calls the add-on again (AUTO) for its frame. Options lists the add-ons by
    kind; a script study, without a script engine, says "Class not registered", and an ActiveX study
    "Unable to create the ActiveX Control"."""
    menus = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(s.program))), "Addon", "menu")
    os.makedirs(menus, exist_ok=True)
    definitions = os.path.join(menus, "st_vlk.txt")
    exchange = os.path.join(s.folders["tmp"], "Addon")
    script, kept = os.path.join(s.folders["docs"], "addon.sh"), os.path.join(s.folders["docs"], "kept.txt")
    answer = ("ATTRIBUTE \"\"done\"\"\\nTEXT_BEGIN\\nRoughness by add-on\\tfirst block\\nTEXT_END\\n"
              "TEXT_BEGIN\\nSecond block\\nTEXT_END\\nPARAMETER Sa 1.25 UM\\nPARAMETER Sq 2.5 um\\n")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nsleep 2\ncat '{exchange}/Command/command.txt' >> '{kept}'\n"
                f"printf '{answer}' > '{exchange}/Results/part.txt'\n"
                f"mv '{exchange}/Results/part.txt' '{exchange}/Results/results.txt'\n")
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
    def calls():
        """The modes and parameters of the add-on study's calls so far."""
        if not os.path.exists(kept):
            return []
        with open(kept) as f:
            return [line[len("COMMAND Rough ENG METRIC "):] for line in f.read().splitlines()]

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
        with step(s, "the answer's frame on the page, the add-on called again at once in AUTO mode"):
            s.wait("the AUTO call", lambda l: calls() == ["MANUAL", "AUTO done"], timeout=20)
            s.wait("the study toolbar", study_bar, timeout=20)
            s.wait_gone("the second wait dialog", lambda l: any(w["xid"] not in before for w in l.windows()), timeout=20)
            time.sleep(0.5)
            s.shot("addon-frame")
        with step(s, "the frame's toolbar button calls the add-on again with its last settings"):
            bar = s.wait("the study toolbar", study_bar)[0]["rect"]
            # The bar's layout: a 6-pixel border and the 7-pixel gripper, then the 23-pixel button.
            s.xdo("mousemove", str(bar["x"] + 6 + 7 + 11), str(bar["y"] + bar["h"] // 2))
            s.xdo("click", "1")
            s.wait("the SEMI_AUTO call", lambda l: calls()[-1:] == ["SEMI_AUTO done"], timeout=20)
            s.wait("the study toolbar again", study_bar, timeout=20)
            time.sleep(0.5)
            s.shot("addon-frame-recalled")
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
        with step(s, "saved, closed and reopened: the frame is back and its add-on called in AUTO mode"):
            document = os.path.join(s.folders["docs"], "addon.qrl")
            s.activate(s.listing().window(regex=MAIN))
            type_file_name(s, document, "File", "ID_FILE_SAVE_AS")
            s.wait(f"the file {document}", lambda l: os.path.exists(document))
            close_document(s)
            made = len(calls())
            type_file_name(s, document, "File", "ID_FILE_OPEN")
            s.wait("the AUTO call of the reopened frame", lambda l: calls()[made:] == ["AUTO done"], timeout=30)
            title_is(s, r"^addon(\.qrl)?" + MAIN, "the reopened document's title")
            time.sleep(1)
            s.shot("addon-reopened")
        with step(s, "Options > Get information about installed external functions: the add-ons by kind"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Options", "ID_EXTERNAL_FUNCTIONS_INFO")
            d = dialog_titled(s, before, "Get information about installed external functions")
            s.activate(d)
            tree = dialog_control(s, d, "IDC_API_TREE")
            s.click(tree)
            # From the first root down to its add-on: the placeholder row of a program add-on.
            s.key("Home", "Down")
            time.sleep(0.5)
            s.check(not dialog_control(s, d, "IDC_API_HELP", enabled=False).get("enabled", 1),
                    "Help stays disabled for a program add-on")
            s.shot("external-functions-info")
            s.key("Escape")
            s.wait_gone("the information dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        with step(s, "a script study without a script engine: \"Class not registered\", closed with Enter"):
            with open(definitions, "a") as f:
                f.write('SCRIPT ""study.bas""\nMENUITEM Bas eng ST ""Script study""\n')
            s.activate(s.listing().window(regex=MAIN))
            items = s.open_menu("Studies")
            item = s.wait("the script study", lambda l: l.item(text="Script study"))
            before = {w["xid"] for w in s.listing().windows()}
            s.click(item)
            box, text = message_box(s, before)
            s.check("Class not registered" in text, f"the box says {text!r}")
            s.shot("script-class-not-registered")
            s.activate(box)
            s.key("Return")
            s.wait_gone("the message box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        with step(s, "an ActiveX study: \"Unable to create the ActiveX Control\", closed with Enter"):
            with open(definitions, "a") as f:
                f.write('ACTIVEXCTRL {5B0E2C41-7D3A-4F19-9C62-1E8A4D7B3F20} ""control.bas""\n'
                        'MENUITEM Ctl eng ST ""Control study""\n')
            s.activate(s.listing().window(regex=MAIN))
            s.open_menu("Studies")
            item = s.wait("the control study", lambda l: l.item(text="Control study"))
            before = {w["xid"] for w in s.listing().windows()}
            s.click(item)
            box, text = message_box(s, before)
            s.check("Unable to create the ActiveX Control" in text, f"the box says {text!r}")
            s.shot("activex-unable-to-create")
            s.activate(box)
            s.key("Return")
            s.wait_gone("the message box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    finally:
        for path in (definitions, operator, commands):
            with contextlib.suppress(FileNotFoundError):  # a failure's reason is not hidden by its cleaning
                os.remove(path)


def command_files(s):
    """A "/DEBUG" run polling every 100 ms: Options > "[debug] Execute log file..." runs the picked file
    (Cancel runs nothing); a second process drives the program through command files in its temporary
    folder and reads the answers, also with quorlands-command; a file written while a modal dialog is
    open runs after it closes; a file caught half-written and a name holding a NUL are refused with their
    reasons, the file of the name kept; a template made by a command file (its parameter table says that it
    lowers the cut-off to the short profile, answered OK) is applied to a loaded profile and the
    results exported to the name given, then to a folder of three profiles with SAVE and EXPORT; HIDE,
    SHOW, and QUIT ends the program with code 0."""
    tmp, docs = s.folders["tmp"], s.folders["docs"]
    status = os.path.join(tmp, "murelith.log")
    command = os.path.join(tmp, "Quorlands.log")
    sample = os.path.join(docs, "a part.sdf")
    write_surface(sample)
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\General\\LogFile]\n"
                "\"ScanTime\"=dword:00000064\n")
    start_to_main(s, "/DEBUG")
    path = os.path.join(s.folders["home"], "two-commands.log")
    with open(path, "w") as f:
        f.write(f"NEW_DOCUMENT\nSAVE_DOCUMENT \"{docs}/picked.qrl\"\n")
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
        answer = command_file_status(status)
        s.check(answer.startswith("LOG_FILE_OK ("), f"the status file holds {answer!r}")
        s.check(os.path.exists(os.path.join(docs, "picked.qrl")), "the picked file's document was not saved")
        s.activate(s.wait_window(regex=MAIN))
        s.shot("after-command-file")
    with step(s, "a command file: a new document, a studiable with a blank in its name, saved"):
        answer = command_file_run(s, command, status, ["MESSAGES OFF", "NEW_DOCUMENT", f'LOAD_STUDIABLE "{sample}"',
                                                       f'SAVE_DOCUMENT "{docs}/line one.qrl"'])
        s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
        s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
        title_is(s, r"^line one\.qrl" + MAIN, "the title after SAVE_DOCUMENT")
        s.shot("command-file-saved")
    with step(s, "stop on error: a missing file, nothing saved"):
        answer = command_file_run(s, command, status, ["STOP_ON_ERROR", f'LOAD_STUDIABLE "{docs}/missing.sdf"',
                                                       f'SAVE_DOCUMENT "{docs}/never.qrl"'])
        s.check(answer.startswith("LOG_FILE_ERROR (") and "missing.sdf" in answer, f"the answer is {answer!r}")
        s.check(not os.path.exists(os.path.join(docs, "never.qrl")), "the document was saved after the failure")
    with step(s, "a command file caught half-written and a name holding a NUL: refused, the saved file kept"):
        victim = os.path.join(docs, "victim.qrl")
        with open(victim, "w") as f:
            f.write("a document saved before\n")
        # a controller still writing its file where the program polls it: the name is cut short
        with open(command, "wb") as f:
            f.write(f'MESSAGES OFF\nSAVE_DOCUMENT "{victim}'.encode())
        s.wait("the program to take the command file", lambda l: not os.path.exists(command), timeout=15)
        s.wait("the answer in the status file", lambda l: os.path.exists(status), timeout=30)
        answer = command_file_status(status)
        s.check(answer.startswith("LOG_FILE_ERROR (") and "its last line has no line feed" in answer,
                f"the answer is {answer!r}")
        answer = command_file_run(s, command, status, ["MESSAGES OFF", f'SAVE_DOCUMENT "{victim}\0.tmp"'])
        s.check(answer.startswith("LOG_FILE_ERROR (") and "holds the control character U+0000" in answer,
                f"the answer is {answer!r}")
        with open(victim) as f:
            kept = f.read()
        s.check(kept == "a document saved before\n", f"the saved file now holds {kept[:40]!r}")
        s.check(not os.path.exists(victim + ".tmp"), "a document was saved under the whole name")
        s.activate(s.wait_window(regex=MAIN))
        s.shot("command-file-refused")
    with step(s, "quorlands-command answers by its exit code"):
        client = os.path.join(os.path.dirname(s.program), "quorlands-command")
        for lines, code in ((f'NEW_DOCUMENT\nLOAD "{sample}"\n', 0), (f'LOAD "{docs}/missing.sdf"\n', 1)):
            r = subprocess.run([client, "--timeout", "20"], input=lines, env=s.env, capture_output=True, text=True,
                               timeout=30)
            s.check(r.returncode == code and r.stdout.startswith(("LOG_FILE_OK", "LOG_FILE_ERROR")[code]),
                    f"quorlands-command gave {r.returncode}: {r.stdout!r} {r.stderr!r}")
        s.wait("one row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
    with step(s, "a command file written while a modal dialog is open runs after it closes"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Help", "ID_APP_ABOUT")
        box = new_top_level(s, before, "the About box")
        s.activate(box)
        command_file_write(command, [f'LOAD_STUDIABLE "{sample}"'])
        time.sleep(1.5)
        s.check(os.path.exists(command), "the command file was taken while the About box was open")
        s.shot("command-file-waits")
        s.key("Escape")
        s.wait_gone("the About box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.wait("the command file taken", lambda l: not os.path.exists(command), timeout=10)
        s.wait("a second row in the bank window", lambda l: len(bank_rows(s)) == 2, timeout=10)
    template = os.path.join(docs, "rough.qrl")
    with step(s, "a template of a profile with its curve frame and a parameter table, made by a command file"):
        write_surface(os.path.join(docs, "template.sdf"), 400, 1)
        answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{docs}/template.sdf"'])
        s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
        s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Studies", "ID_STUDIES_PARAMETERS")
        # The remembered cut-off is longer than this short profile holds: the new table lowers it and
        # says so in a box, which holds the table back until it is answered.
        box, text = message_box(s, before)
        s.check("is too long for this studiable" in text, f"the box says {text!r}")
        s.shot("cut-off-lowered")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the message box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        time.sleep(0.5)
        answer = command_file_run(s, command, status, [f'SAVE_DOCUMENT "{template}"'])
        s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(template), f"the answer is {answer!r}")
    with step(s, "APPLY_TEMPLATE on a loaded profile, then EXPORT_CSV: the template's frames on it, one row"):
        write_surface(os.path.join(docs, "part7.sdf"), 420, 1, height=lambda i, j: (i % 37) * 0.05)
        table = os.path.join(docs, "applied.csv")
        answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{docs}/part7.sdf"',
                                                       f'APPLY_TEMPLATE "{template}"', f'EXPORT_CSV "{table}"'])
        s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
        title_is(s, r"^rough -part7" + MAIN, "the title after APPLY_TEMPLATE")
        s.wait("one row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
        s.shot("command-file-applied-template")
        with open(table, encoding="utf-8", errors="replace") as f:
            rows = f.read().splitlines()[3:]
        s.check(len(rows) == 1 and "part7" in rows[0], f"the table holds {rows!r}")
    with step(s, "BATCH_APPLY_TEMPLATE over a folder of three profiles, saved and exported: an empty document after"):
        batch = os.path.join(docs, "batch")
        os.makedirs(batch, exist_ok=True)
        for i in range(3):
            write_surface(os.path.join(batch, f"p{i + 1}.sdf"), 410 + i, 1)
        answer = command_file_run(s, command, status, [f'BATCH_APPLY_TEMPLATE "{template}" "{batch}/*.sdf" SAVE EXPORT'])
        s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
        saved = sorted(n for n in os.listdir(batch) if n.endswith(".qrl"))
        s.check(saved == ["rough--p1.qrl", "rough--p2.qrl", "rough--p3.qrl"], f"the folder holds {saved!r}")
        with open(os.path.join(batch, "rough.CSV"), encoding="utf-8", errors="replace") as f:
            rows = f.read().splitlines()[3:]
        s.check(len(rows) == 3, f"the table holds {rows!r}")
        s.wait("an empty bank window", lambda l: len(bank_rows(s)) == 0, timeout=10)
        s.shot("command-file-batch-done")
    with step(s, "a data file whose name is no UTF-8 named in the answer by its bytes, as a batch run prints it"):
        odd = os.path.join(docs, "odd").encode()
        os.makedirs(odd, exist_ok=True)
        for name in (b"bad\xff.sdf", b"bad\xfe.sdf"):
            with open(os.path.join(odd, name), "w") as f:
                f.write("no surface\n")
        answer = command_file_run(s, command, status, ["MESSAGES OFF", f'BATCH_APPLY_TEMPLATE "{template}" "{docs}/odd/*.sdf"'])
        s.check(answer.startswith("LOG_FILE_ERROR (") and "bad\\377.sdf" in answer and "bad\\376.sdf" in answer
                and "\ufffd" not in answer, f"the answer is {answer!r}")
    with step(s, "HIDE unmaps the main window, SHOW maps it again"):
        xid = s.wait_window(regex=MAIN)["xid"]
        command_file_run(s, command, status, ["HIDE"])
        s.wait("the main window unmapped", lambda l: not command_file_mapped(s, xid), timeout=10)
        s.shot("command-file-hidden")
        command_file_run(s, command, status, ["SHOW"])
        s.wait("the main window mapped", lambda l: command_file_mapped(s, xid), timeout=10)
        s.shot("command-file-shown")
    with step(s, "QUIT ends the program with exit code 0"):
        command_file_write(command, ["QUIT"])
        code = s.wait_exit(20)
        s.check(code == 0, f"the program ended with code {code}")
    s.stop_program()


def command_file_status(status):
    with open(status, encoding="utf-8") as f:
        return f.read()


def command_file_write(command, lines):
    """The command file written beside its place and moved in, so that the program never reads a part."""
    with open(command + ".part", "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    os.rename(command + ".part", command)


def command_file_run(s, command, status, lines):
    """Writes a command file, waits for the program to take it, then for its answer, and returns it."""
    command_file_write(command, lines)
    s.wait("the program to take the command file", lambda l: not os.path.exists(command), timeout=15)
    s.wait("the answer in the status file", lambda l: os.path.exists(status), timeout=30)
    return command_file_status(status)


def command_file_mapped(s, xid):
    r = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True, env=s.env, timeout=5)
    return "IsViewable" in r.stdout


def wafer_site_xml(name, cursors='<Box Left="0" Top="0" Right="10" Bottom="10"/>'):
    return ('<?xml version="1.0"?>\n<ScanData>\n  <Version>1</Version>\n'
            f'  <FilePath>c:\\profiler\\{name}.xml</FilePath>\n  <FileType>ScanData</FileType>\n'
            '  <ScanDataProperties><RecipeId>R1</RecipeId><DataType>surface</DataType><Units>um</Units>'
            f'<CursorProperties><MeasurementCursors>{cursors}</MeasurementCursors></CursorProperties>'
            '<CalculateParameters><General><Sa/><Sq/></General></CalculateParameters>'
            '</ScanDataProperties>\n</ScanData>\n')


def wafer_map(path, nx=40, ny=30):
    """The profiler's binary height map: counts, steps (mm, mm, µm), then rows of heights in Z steps."""
    import math
    import struct
    heights = [100.0 * math.sin(i / 5.0) * math.cos(j / 4.0) for j in range(ny) for i in range(nx)]
    with open(path, "wb") as f:
        f.write(struct.pack("<iiii", 4, nx, ny, 4) + struct.pack("<ddd", 0.001, 0.001, 0.001))
        f.write(struct.pack(f"<{len(heights)}f", *heights))


def wafer_drop(folder, name, text):
    """The map first, then the site file moved in whole: the poll never reads a part of it."""
    wafer_map(os.path.join(folder, name + ".map"))
    with open(os.path.join(folder, name + ".part"), "w") as f:
        f.write(text)
    os.rename(os.path.join(folder, name + ".part"), os.path.join(folder, name + ".xml"))


def wafer_import(s):
    """The wafer profiler's import folder in a "/DEBUG" run: the templates saved beside the program by a
    command file; a site file and its map dropped into "datatemp/" open as the site's analysis document
    and go; a broken site file gives its message and is kept in "failed/"; Options > "[debug] Import a
    site from xml ..." picks a site through the file dialog and leaves its files where they are."""
    tmp, docs = s.folders["tmp"], s.folders["docs"]
    kestl = os.path.join(s.folders["home"], "kestl")
    datatemp = os.path.join(kestl, "datatemp")
    s.env["QUORLANDS_KESTL"] = kestl
    status = os.path.join(tmp, "murelith.log")
    command = os.path.join(tmp, "Quorlands.log")
    z42 = os.path.join(os.path.dirname(s.program), "Z42")
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\General\\LogFile]\n"
                "\"ScanTime\"=dword:00000064\n")
    start_to_main(s, "/DEBUG")
    try:
        with step(s, "the import folder is the user's own"):
            s.wait("the import folder", lambda l: os.path.isdir(datatemp), timeout=10)
            mode = os.stat(datatemp).st_mode & 0o777
            s.check(mode == 0o700, f"the import folder has mode {mode:o}")
        with step(s, "the two analysis templates saved beside the program by a command file"):
            os.makedirs(z42, exist_ok=True)
            write_surface(os.path.join(docs, "template.sdf"), 40, 30)
            write_surface(os.path.join(docs, "template-profile.sdf"), 200, 1)
            for sample, template in (("template.sdf", "Analysis3d.qrl"), ("template-profile.sdf", "Analysis2d.qrl")):
                answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{docs}/{sample}"',
                                                               f'SAVE_DOCUMENT "{z42}/{template}"'])
                s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(os.path.join(z42, template)),
                        f"the answer is {answer!r}")
            command_file_run(s, command, status, ["NEW_DOCUMENT"])
            s.wait("an empty bank window", lambda l: len(bank_rows(s)) == 0, timeout=10)
        with step(s, "a site file and its map dropped into datatemp/: the site's analysis document, the files gone"):
            wafer_drop(datatemp, "site1", wafer_site_xml("site1"))
            s.wait("the site file taken", lambda l: not os.path.exists(os.path.join(datatemp, "site1.xml")), timeout=30)
            title_is(s, r"^site1\.qrl" + MAIN, "the title of the site's document")
            s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
            s.activate(s.wait_window(regex=MAIN))
            s.shot("wafer-site-document")
            s.check(os.path.exists(os.path.join(datatemp, "site1.map.bak")), "no copy of the map was kept")
            s.check(not os.path.exists(os.path.join(datatemp, "site1.map")), "the map is still there")
            scans = os.path.join(kestl, "drosk", "ScanData")
            built = [n for n in os.listdir(scans)] if os.path.isdir(scans) else []
            s.check(any(n.endswith(".xml") for n in built) and
                    any(os.path.exists(os.path.join(scans, n, "site1.qrl")) for n in built),
                    f"the profiler's scan data holds {built!r}")
        with step(s, "a broken site file: its message, then it is kept in datatemp/failed/"):
            before = {w["xid"] for w in s.listing().windows()}
            wafer_drop(datatemp, "broken", wafer_site_xml("broken", '<Box Left="0" Top="0"/>'))
            box = new_top_level(s, before, "the error box", timeout=20)
            s.activate(box)
            s.shot("wafer-broken-site")
            s.key("Return")
            s.wait_gone("the error box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
            s.wait("the broken file kept aside", lambda l: os.path.exists(os.path.join(datatemp, "failed", "broken.xml")),
                   timeout=10)
            s.check(not os.path.exists(os.path.join(datatemp, "broken.xml")), "the broken file is still in datatemp/")
            title_is(s, r"^site1\.qrl" + MAIN, "the title after the broken site")
        with step(s, "/DEBUG: Options > [debug] Import a site from xml ... picks a site; its files stay"):
            picked = os.path.join(docs, "picked")
            os.makedirs(picked, exist_ok=True)
            wafer_drop(picked, "site2", wafer_site_xml("site2"))
            item = popup_item(s, "Options", "ID_IMPORT_SITE", "wafer-options-menu")
            s.check(item["enabled"], "the import item is greyed")
            type_file_name(s, os.path.join(picked, "site2.xml"), "Options", "ID_IMPORT_SITE")
            title_is(s, r"^site2\.qrl" + MAIN, "the title of the picked site's document")
            s.shot("wafer-picked-site")
            s.check(sorted(os.listdir(picked)) == ["site2.map", "site2.xml"], f"the folder holds {os.listdir(picked)!r}")
        with step(s, "a two-slot sequence dropped into datatemp/: every site's document and the recipe's statistics"):
            for slot in ("slot1", "slot2"):
                os.makedirs(os.path.join(datatemp, "seq1", slot), exist_ok=True)
                wafer_drop(os.path.join(datatemp, "seq1", slot), "step7", wafer_site_xml("step7"))
            with open(os.path.join(datatemp, "seq1.part"), "w") as f:
                f.write('<?xml version="1.0"?>\n<SequenceData><FileType>SequenceHeader</FileType>'
                        '<SequenceProperties><RecipeId>R1</RecipeId><Sites><Site SiteNum="7" ScanRecipeId="R1"/>'
                        '</Sites><Slots><Slot SlotNum="1"/><Slot SlotNum="2"/></Slots></SequenceProperties>'
                        '</SequenceData>\n')
            os.rename(os.path.join(datatemp, "seq1.part"), os.path.join(datatemp, "seq1.xml"))
            s.wait("the sequence taken", lambda l: not os.path.exists(os.path.join(datatemp, "seq1.xml")), timeout=60)
            title_is(s, r"^step7\.qrl" + MAIN, "the title of the first site's document")
            s.activate(s.wait_window(regex=MAIN))
            s.shot("wafer-sequence-toolbar")
            seqs = os.path.join(kestl, "drosk", "SeqData")
            stamps = [n for n in os.listdir(seqs) if os.path.isdir(os.path.join(seqs, n))]
            s.check(len(stamps) == 1 and all(os.path.exists(os.path.join(seqs, stamps[0], f)) for f in
                    ("slot1/step7.qrl", "slot2/step7.qrl", "R1Stat.sts")), f"the sequence data holds {stamps!r}")
        wafer_sequence_toolbar(s, kestl, z42, command, status)
        wafer_import_stress(s, command, status, datatemp, z42)
    finally:
        shutil.rmtree(z42, ignore_errors=True)
    s.stop_program()


def write_colour_bitmap(path, w=24, h=16):
    """A 24-bit bitmap file whose red, green and blue ramps run different ways."""
    stride = (w * 3 + 3) // 4 * 4
    head = b"BM" + struct.pack("<IHHI", 14 + 40 + stride * h, 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 3780, 3780, 0, 0)
    rows = []
    for j in range(h):
        row = b"".join(bytes(((j * 13) % 256, (i * j) % 256, (i * 10) % 256)) for i in range(w))
        rows.append(row + b"\0" * (stride - w * 3))
    with open(path, "wb") as f:
        f.write(head + info + b"".join(rows))


def with_comment(source, target, comment):
    """A copy of a first-generation surface file with a comment put after its private zone, the
    header's comment size telling it."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    private = struct.unpack_from("<h", data, 336)[0]
    old = struct.unpack_from("<h", data, 334)[0]
    at = 512 + private
    data[at:at + old] = comment
    struct.pack_into("<h", data, 334, len(comment))
    with open(target, "wb") as f:
        f.write(bytes(data))


def control_text(s, d, name):
    w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
    hits = find(w, id=IDS[name]) if w else []
    return plain(hits[0].get("text", "")) if hits else None


def surface_inspector(s):
    """A "/DEBUG" run: Options > "[debug] Surface inspector ..." on a surface saved in the own format
    shows its header; the comment in "Text Viewer"; a new Z offset saved to another file, the inspected
    file unchanged; Import from BMP of a colour bitmap asks "RGB conversion" and takes the red layer;
    F5 in the about box leaves it open."""
    start_to_main(s, "/DEBUG")
    open_surface_file(s, "inspected", 20, 15)
    saved = os.path.join(s.folders["docs"], "saved.vlk")
    inspected = os.path.join(s.folders["docs"], "inspected.vlk")
    with step(s, "File > Save the Studiable... writes the surface in the own format"):
        through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "VLK - Quorlands Surfaces", saved)
        s.wait(f"the file {saved}", lambda l: os.path.exists(saved) and os.path.getsize(saved) > 512)
        time.sleep(0.5)
        with_comment(saved, inspected, b"Measured on the bench")
        with open(inspected, "rb") as f:
            original = f.read()
    with step(s, 'Options > "[debug] Surface inspector ..." opens the inspector'):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Options", "ID_VELK_INSPECTOR")
        d = dialog_titled(s, before, "VELK Format inspector")
        s.activate(d)
        s.shot("inspector")
    with step(s, '"Open File..." on the surface: "Surface" and its point counts'):
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_VI_OPEN_FILE"))
        f, _ = file_dialog(s, before)
        type_into(s, f, current_name_field(s, f), inspected)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == f["xid"] for w in l.windows()))
        s.wait('"Surface" shown', lambda l: control_text(s, d, "IDC_VI_OBJECT_TYPE") == "Surface")
        s.check(control_text(s, d, "IDC_VI_X_COUNT") == "20", "the number of points is not 20")
        s.check(control_text(s, d, "IDC_VI_Y_COUNT") == "15", "the number of lines is not 15")
        s.shot("inspector-file")
    with step(s, '"View comments..." opens "Text Viewer" with the comment'):
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_VI_VIEW_COMMENT"))
        v = dialog_titled(s, before, "Text Viewer")
        s.activate(v)
        s.wait("the comment in the viewer",
               lambda l: "Measured on the bench" in (control_text(s, v, "IDC_VT_TEXT") or ""))
        s.shot("text-viewer")
        close_dialog(s, v)
    with step(s, '"Change Z offset" to 0.5, then "Save modified Studiable as..." a new file'):
        s.activate(d)
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_VI_CHANGE_Z_OFFSET"))
        z = dialog_titled(s, before, "Z Offset")
        s.activate(z)
        type_into(s, z, dialog_control(s, z, "IDC_ZO_NEW"), "0.5")
        s.shot("z-offset")
        close_dialog(s, z)
        s.wait("the new offset shown", lambda l: control_text(s, d, "IDC_VI_Z_OFFSET") == "0.5")
        modified = os.path.join(s.folders["docs"], "modified.vlk")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_VI_SAVE_AS"))
        f, _ = file_dialog(s, before)
        type_into(s, f, current_name_field(s, f), modified)
        s.key("Return")
        s.wait(f"the file {modified}", lambda l: os.path.exists(modified) and os.path.getsize(modified) > 512)
        time.sleep(0.5)
        with open(modified, "rb") as f2:
            data = f2.read()
        s.check(struct.unpack_from("<f", data, 474)[0] != struct.unpack_from("<f", original, 474)[0],
                "the new file keeps the old Z offset")
        with open(inspected, "rb") as f2:
            s.check(f2.read() == original, "the inspected file changed")
        s.activate(d)
        close_dialog(s, d)
    with step(s, 'Import from BMP of a colour bitmap: "RGB conversion", the red layer, a new row in the bank'):
        bmp = os.path.join(s.folders["docs"], "colours.bmp")
        write_colour_bitmap(bmp)
        rows = len(bank_rows(s))
        main = s.listing().window(regex=MAIN)
        s.activate(main)
        bar = next(e for e in find(main, id=IDS["AFX_IDW_TOOLBAR"]))
        before = {w["xid"] for w in s.listing().windows()}
        # The fourth button: three buttons of 28 pixels and the bar's edge before it.
        r = bar["rect"]
        s.xdo("mousemove", str(r["x"] + 4 + 28 * 3 + 14), str(r["y"] + r["h"] // 2))
        time.sleep(0.2)
        s.xdo("click", "1")
        f, _ = file_dialog(s, before)
        type_into(s, f, current_name_field(s, f), bmp)
        s.key("Return")
        rgb = dialog_titled(s, before | {f["xid"]}, "RGB conversion")
        s.activate(rgb)
        s.click(dialog_control(s, rgb, "IDC_RVB_RED"), at_text=True)
        s.wait('"Select the Red layer" checked',
               lambda l: (w := next((w for w in l.windows() if w["xid"] == rgb["xid"]), None))
               and (h := find(w, id=IDS["IDC_RVB_RED"])) and h[0].get("checked"))
        s.shot("rgb-conversion")
        close_dialog(s, rgb)
        q = dialog_titled(s, before | {f["xid"], rgb["xid"]}, "Import from image file")
        s.activate(q)
        s.key("Return")
        s.wait_gone("the picture import question", lambda l: any(w["xid"] == q["xid"] for w in l.windows()))
        s.wait("a new row in the bank", lambda l: len(bank_rows(s)) > rows)
        s.shot("bank-red-layer")
    with step(s, "F5 in the about box hands the trace log to the desktop's viewer; the box stays"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Help", "ID_APP_ABOUT")
        box = new_top_level(s, before, "the About box")
        s.activate(box)
        s.key("F5")
        time.sleep(0.5)
        s.check(any(w["xid"] == box["xid"] for w in s.listing().windows()), "F5 closed the about box")
        s.shot("about-after-f5")
        s.activate(box)
        s.key("Escape")
        s.wait_gone("the About box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))


def wafer_toolbar_combo(s, name):
    main = s.listing().window(regex=MAIN)
    hits = find(main, id=IDS[name]) if main else []
    return hits[0] if hits else None


def wafer_pick(s, name, keys, text):
    """Opens a list of the sequence toolbar with a click and picks an entry by its keys."""
    for attempt in range(3):
        s.activate(s.listing().window(regex=MAIN))
        s.click(s.wait(f"the list {name}", lambda l: wafer_toolbar_combo(s, name)))
        time.sleep(0.3)
        s.key(*keys, "Return")
        try:
            s.wait(f"{text!r} in the list {name}", lambda l: (wafer_toolbar_combo(s, name) or {}).get("text") == text,
                   timeout=5)
            return
        except StepFailed:
            if attempt == 2:
                raise


def wafer_z42_button(s, index):
    """The pointer on a button of the wafer-profiler toolbar (28-pixel buttons after its 4-pixel edge)."""
    main = s.listing().window(regex=MAIN)
    bar = s.wait("the wafer-profiler toolbar", lambda l: find(l.window(regex=MAIN) or {}, text="Z42 Toolbar"))[0]
    r = bar["rect"]
    s.activate(main)
    return r["x"] + 4 + 28 * index + 14, r["y"] + r["h"] // 2


def wafer_sequence_toolbar(s, kestl, z42, command, status):
    """With the profiler's summary template: a sequence of two sites on two slots picked with Options >
    "[debug] Import a sequence from xml ..."; real clicks in the sequence toolbar's lists move between
    its documents and to its "Statistical Summary"; "Open a sequence ..." reopens it from its index file;
    "Go back to profiler" ends the program with code 0 (then it starts again for what follows)."""
    docs = s.folders["docs"]
    with step(s, "the statistical-summary template saved beside the program by a command file"):
        answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'SAVE_DOCUMENT "{z42}/Statistical summary.qrl"'])
        s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(os.path.join(z42, "Statistical summary.qrl")),
                f"the answer is {answer!r}")
    with step(s, "Options > [debug] Import a sequence from xml ... builds two sites on two slots and the summary"):
        picked = os.path.join(docs, "runs")
        for slot in ("slot1", "slot2"):
            os.makedirs(os.path.join(picked, "seq2", slot), exist_ok=True)
            for site in ("step7", "step9"):
                wafer_drop(os.path.join(picked, "seq2", slot), site, wafer_site_xml(site))
        with open(os.path.join(picked, "seq2.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<SequenceData><FileType>SequenceHeader</FileType><SequenceProperties>'
                    '<Sites><Site SiteNum="7" ScanRecipeId="R1"/><Site SiteNum="9" ScanRecipeId="R1"/></Sites>'
                    '<Slots><Slot SlotNum="1"/><Slot SlotNum="2"/></Slots></SequenceProperties></SequenceData>\n')
        seqs = os.path.join(kestl, "drosk", "SeqData")
        before = set(os.listdir(seqs))
        type_file_name(s, os.path.join(picked, "seq2.xml"), "Options", "ID_IMPORT_SEQUENCE")
        s.wait("the sequence's index file", lambda l: [n for n in os.listdir(seqs) if n.endswith(".xml") and n not in before],
               timeout=120)
        title_is(s, r"^step7\.qrl" + MAIN, "the title of the first site's document")
        s.check(os.path.exists(os.path.join(picked, "seq2.xml")), "the picked sequence file was deleted")
    index = os.path.join(seqs, [n for n in os.listdir(seqs) if n.endswith(".xml") and n not in before][0])
    with step(s, "real clicks: recipe R1, the other site, then the statistical summary"):
        wafer_pick(s, "IDC_SEQUENCE_RECIPE", ["Home"], "R1")
        wafer_pick(s, "IDC_SEQUENCE_SITE", ["Home", "Down"], "slot1 - step9")
        title_is(s, r"^step9\.qrl" + MAIN, "the title of the other site's document")
        s.shot("wafer-sequence-other-site")
        before = {w["xid"] for w in s.listing().windows()}
        wafer_pick(s, "IDC_SEQUENCE_SITE", ["End"], "Statistical Summary")
        # The sites were saved without results files: opening the summary asks to generate them.
        box, text = message_box(s, before)
        s.check("Generating statistics can take a few minutes" in text, f"the box says {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        title_is(s, r"^R1Stat\.qrl" + MAIN, "the title of the statistical summary")
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-sequence-summary")
    with step(s, "the wafer-profiler toolbar's Open a sequence ... reopens it from its index file"):
        wafer_pick(s, "IDC_SEQUENCE_SITE", ["Home"], "slot1 - step7")
        title_is(s, r"^step7\.qrl" + MAIN, "the title of the first site again")
        windows = {w["xid"] for w in s.listing().windows()}
        x, y = wafer_z42_button(s, 0)
        s.xdo("mousemove", str(x), str(y))
        time.sleep(0.2)
        s.xdo("click", "1")
        d, edit = file_dialog(s, windows)
        type_into(s, d, edit, index)
        s.key("Return")
        s.wait_gone("the file dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.wait("the reopened site list", lambda l: (wafer_toolbar_combo(s, "IDC_SEQUENCE_SITE") or {}).get("text") == "slot1 - step7",
               timeout=10)
        title_is(s, r"^step7\.qrl" + MAIN, "the title after the reopening")
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-sequence-reopened")
    with step(s, "Go back to profiler ends the program with code 0"):
        x, y = wafer_z42_button(s, 1)
        s.xdo("mousemove", str(x), str(y))
        time.sleep(0.2)
        s.xdo("click", "1")
        code = s.wait_exit(20)
        s.check(code == 0, f"the program ended with code {code}")
    s.stop_program()
    start_to_main(s, "/DEBUG")
def wafer_stress_scan(folder, name, bow=0.0):
    """A scan of a stress measurement: its map (36 radial scans 10 degrees apart, bowed by `bow` µm at
    the ends) and its XML file."""
    import math
    import struct
    nx, ny = 40, 36
    heights = [100.0 * math.sin(i / 5.0) * math.cos(j / 4.0) + 1000.0 * bow * ((i - nx / 2) / (nx / 2)) ** 2
               for j in range(ny) for i in range(nx)]
    with open(os.path.join(folder, name + ".map"), "wb") as f:
        f.write(struct.pack("<iiii", 4, nx, ny, 4) + struct.pack("<ddd", 0.001, 0.001, 0.001))
        f.write(struct.pack(f"<{len(heights)}f", *heights))
    with open(os.path.join(folder, name + ".xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<QPProfilerFileHeader><Version>7.2</Version>'
                f'<FilePath>c:\\profiler\\{name}.xml</FilePath><LastModified>2024/03/07 14:05:09</LastModified>'
                '<FileType>StressData3D</FileType><StressProperties><RadialScanInterval>10</RadialScanInterval>'
                '<AlignmentReference>NOTCH</AlignmentReference><AlignmentAngle>90</AlignmentAngle>'
                '<WaferElasticConstant>180</WaferElasticConstant><WaferThickness>725</WaferThickness>'
                '</StressProperties></QPProfilerFileHeader>\n')


def wafer_import_stress(s, command, status, datatemp, z42):
    """The stress measurements of the wafer profiler: a calculation with its two scans dropped into
    datatemp/ opens in the 3-D stress template and goes; the wafer toolbar's "Run 3D stress calculation"
    builds the same from the two scans picked and the thicknesses typed in its dialog; Options >
    "[debug] Import a stress measurement from xml ..." does it for a picked calculation, whose files
    stay; on those two discs, Operators > Difference map... asks for them in its own dialog and OK
    banks the map."""
    docs = s.folders["docs"]
    calculation = ('<?xml version="1.0"?>\n<QPProfilerFileHeader><Version>7.2</Version><LastModified>2024</LastModified>'
                   '<FileType>StressCalculation3D</FileType><StressProperties><Prescan>pre</Prescan>'
                   '<Postscan>post</Postscan><FilmThickness>1</FilmThickness></StressProperties>'
                   '</QPProfilerFileHeader>\n')
    scans = os.path.join(docs, "stress", "STRESSDATA")
    os.makedirs(scans, exist_ok=True)
    for name, bow in (("pre", 0.0), ("post", 2.0)):
        wafer_stress_scan(scans, name, bow)
    with step(s, "the 3-D stress template saved beside the program by a command file"):
        answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{scans}/pre.xml"',
                                                       f'LOAD_STUDIABLE "{scans}/post.xml"',
                                                       f'SAVE_DOCUMENT "{z42}/3DStress.qrl"'])
        s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(os.path.join(z42, "3DStress.qrl")),
                f"the answer is {answer!r}")
        command_file_run(s, command, status, ["NEW_DOCUMENT"])
        s.wait("an empty bank window", lambda l: len(bank_rows(s)) == 0, timeout=10)
    with step(s, "a calculation and its two scans dropped into datatemp/: the 3-D stress template, the files gone"):
        dropped = os.path.join(datatemp, "STRESSDATA")
        os.makedirs(dropped, exist_ok=True)
        for name, bow in (("pre", 0.0), ("post", 2.0)):
            wafer_stress_scan(dropped, name, bow)
        with open(os.path.join(datatemp, "calc.part"), "w") as f:
            f.write(calculation)
        os.rename(os.path.join(datatemp, "calc.part"), os.path.join(datatemp, "calc.xml"))
        s.wait("the calculation taken", lambda l: not os.path.exists(os.path.join(datatemp, "calc.xml")), timeout=30)
        title_is(s, r"^3DStress -pre" + MAIN, "the title of the stress document")
        s.wait("two rows in the bank window", lambda l: len(bank_rows(s)) == 2, timeout=10)
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-stress-dropped")
        left = sorted(os.listdir(dropped))
        s.check(left == [], f"the scans folder still holds {left!r}")
    with step(s, "File > Save the document As ... on the imported measurement opens in the profiler's StressDiff/"):
        stress_diff = os.path.join(os.path.dirname(os.path.normpath(datatemp)), "StressDiff")
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_SAVE_AS")
        f, _ = file_dialog(s, before)
        s.shot("wafer-stress-save-as")
        folders = [e.get("text", "") for e in f["inside"] if e.get("name") == "lookInCombo"]
        s.check(any(t.rstrip("/").endswith("StressDiff") for t in folders), f"the save dialog opens in {folders!r}")
        s.check(os.path.isdir(stress_diff), f"no folder {stress_diff}")
        s.key("Escape")
        s.wait_gone("the file dialog", lambda l: any(w["xid"] == f["xid"] for w in l.windows()))
    with step(s, "the wafer toolbar's Run 3D stress calculation: the two scans picked, the thicknesses typed"):
        command_file_run(s, command, status, ["NEW_DOCUMENT"])
        s.wait("an empty bank window", lambda l: len(bank_rows(s)) == 0, timeout=10)
        main = s.wait_window(regex=MAIN)
        s.activate(main)
        bar = s.wait("the wafer toolbar", lambda l: find(l.window(regex=MAIN), text="Z42 Toolbar"))[0]["rect"]
        before = {w["xid"] for w in s.listing().windows()}
        # The third button: two buttons of 28 pixels and a separator after the bar's edge.
        s.xdo("mousemove", str(bar["x"] + 4 + 28 * 2 + 8 + 14), str(bar["y"] + bar["h"] // 2))
        time.sleep(0.2)
        s.xdo("click", "1")
        d = dialog_titled(s, before, "3D Stress")
        s.activate(d)
        for button, name in (("IDC_SBTN_PRE_CHANGE", "pre"), ("IDC_SBTN_POST_CHANGE", "post")):
            inner = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, button))
            f, edit = file_dialog(s, inner)
            type_into(s, f, edit, os.path.join(scans, name + ".xml"))
            s.key("Return")
            s.wait_gone("the file dialog", lambda l: any(w["xid"] == f["xid"] for w in l.windows()))
            s.activate(d)
        type_into(s, d, dialog_control(s, d, "IDC_SBTN_WAFER_THICKNESS"), "725")
        type_into(s, d, dialog_control(s, d, "IDC_SBTN_FILM_THICKNESS"), "2")
        s.shot("wafer-stress-button-dialog")
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the 3D Stress dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        title_is(s, r"^3DStress -pre" + MAIN, "the title of the stress document")
        s.wait("two rows in the bank window", lambda l: len(bank_rows(s)) == 2, timeout=10)
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-stress-button")
        s.check(sorted(os.listdir(scans)) == ["post.map", "post.xml", "pre.map", "pre.xml"],
                f"the scans folder holds {os.listdir(scans)!r}")
    with step(s, "/DEBUG: Options > [debug] Import a stress measurement from xml ... picks a calculation; its files stay"):
        with open(os.path.join(docs, "stress", "calc.xml"), "w") as f:
            f.write(calculation)
        command_file_run(s, command, status, ["NEW_DOCUMENT"])
        s.wait("an empty bank window", lambda l: len(bank_rows(s)) == 0, timeout=10)
        s.activate(s.wait_window(regex=MAIN))
        item = popup_item(s, "Options", "ID_IMPORT_STRESS", "wafer-stress-options-menu")
        s.check(item["enabled"], "the stress import item is greyed")
        type_file_name(s, os.path.join(docs, "stress", "calc.xml"), "Options", "ID_IMPORT_STRESS")
        title_is(s, r"^3DStress -pre" + MAIN, "the title of the picked measurement's document")
        s.wait("two rows in the bank window", lambda l: len(bank_rows(s)) == 2, timeout=10)
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-stress-picked")
        left = sorted(os.listdir(os.path.join(docs, "stress")))
        s.check(left == ["STRESSDATA", "calc.xml"], f"the measurement's folder holds {left!r}")
    with step(s, "on the two discs, Operators > Difference map... asks for them; OK banks the map"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_DIFFERENCE_MAP")
        answer_operator_dialog(s, before, "Stress ...", "wafer-stress-operator-dialog")
        s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1, timeout=20)
        s.activate(s.wait_window(regex=MAIN))
        s.shot("wafer-stress-map")
