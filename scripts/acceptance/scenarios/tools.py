"""The tools of a "/DEBUG" run, add-ons and command files."""

import os
import shutil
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
    kind; a script study, without a script engine, says "Class not registered"."""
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
    finally:
        for path in (definitions, operator, commands):
            os.remove(path)


def command_files(s):
    """A "/DEBUG" run polling every 100 ms: Options > "[debug] Execute log file..." runs the picked file
    (Cancel runs nothing); a second process drives the program through command files in its temporary
    folder and reads the answers, also with quorlands-command; a file written while a modal dialog is
    open runs after it closes; a template made by a command file is applied to a loaded profile and the
    results exported, then to a folder of three profiles with SAVE and EXPORT; HIDE, SHOW, and QUIT
    ends the program with code 0."""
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
        s.choose("Studies", "ID_STUDIES_PARAMETERS")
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
    finally:
        shutil.rmtree(z42, ignore_errors=True)
    s.stop_program()
