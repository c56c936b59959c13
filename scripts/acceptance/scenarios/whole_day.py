"""A new user's whole day, start to end, as one scenario: a tilted surface opened and levelled, its
parameters, spectrum and 3-D views, the unit preferences, the document saved, printed and opened
again, then a population of four documents charted by every statistics chart.

Read top to bottom it is also the walk-through a new user can follow: each step names the menu
commands it uses.
"""

import math
import os
import re
import struct
import subprocess
import time

from harness import IDS, StepFailed, find, plain
from .files import message_box, print_to_pdf, rough_first_page
from .steps import *  # noqa: F401,F403
from .tools import command_file_run

# Heights of the morning's surface (µm over 1 µm steps): a tilt of 0.3 along X and -0.2 along Y, which
# a levelling that stretched the steps by the slope would turn into 4.4 % and 2 % longer lengths.
def tilted(i, j):
    return 0.3 * i - 0.2 * j + 0.15 * math.sin(i / 2.0) * math.cos(j / 3.0)


def sdf_steps(path):
    """The X and Y steps (metres) of a binary SDF file, as stored: doubles after the fixed head."""
    with open(path, "rb") as f:
        head = f.read(80)
    # version (8), maker (10), two dates (12 each), point and profile counts (2 each), then the scales
    if len(head) < 80 or head[1:4] != b"BCR":
        raise StepFailed(f"{path} is no binary SDF file: {head[:16]!r}")
    return struct.unpack_from("<dd", head, 8 + 10 + 12 + 12 + 2 + 2)


def exported_units(docs, stem):
    """The unit of each result in the table File > Export Results wrote: a row of names, then a row
    of units."""
    names = sorted(f for f in os.listdir(docs) if f.startswith(stem) and ".part" not in f)
    if not names:
        raise StepFailed(f"no export file {stem}* in {docs}")
    raw = open(os.path.join(docs, names[0]), "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
    rows = [[p.strip() for p in line.replace(";", "\t").replace(",", "\t").split("\t")]
            for line in text.replace("\0", "").splitlines()]
    for k in range(len(rows) - 1):
        if "Sa" in rows[k]:
            return dict(zip(rows[k], rows[k + 1]))
    raise StepFailed(f"no row of names with Sa in {names[0]}: {rows[:4]}")


def whole_day(s):
    """A user's whole day: a tilted surface opened and levelled (the levelled surface keeps the
    instrument's steps exactly), parameters, spectrum and the two 3-D views; Z in nanometres on the
    Unit Output page reaches the parameters; the document saved, printed to PDF and opened again without
    a question about old 3-D studies, its frames as they were; three more documents with parameters
    make a population, and each statistics chart opens on a parameter the documents have."""
    docs, tmp = s.folders["docs"], s.folders["tmp"]
    status = os.path.join(tmp, "murelith.log")
    command = os.path.join(tmp, "Quorlands.log")
    # Command files are read every 100 ms: the steps read what the program holds through them.
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\General\\LogFile]\n"
                "\"ScanTime\"=dword:00000064\n")
    start_to_main(s)

    def run_commands(lines):
        if os.path.exists(status):
            os.remove(status)
        answer = command_file_run(s, command, status, lines)
        s.check(answer.startswith("LOG_FILE_OK ("), f"the command file's answer is {answer!r}")
        s.activate(s.listing().window(regex=MAIN))

    # ---- morning: a surface, levelled
    open_surface_file(s, "tilted", 48, 36, tilted)
    with step(s, "Operators > Levelling..., OK with the defaults: the levelled surface keeps the 1 µm steps"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_LEVELLING")
        d = dialog_titled(s, before, "Operator: Levelling")
        s.activate(d)
        s.check(dialog_control(s, d, "IDC_LVL_BY_SUBTRACTION").get("checked"), "the default is not by subtraction")
        time.sleep(0.5)
        s.shot("levelling-defaults")
        close_dialog(s, d)
        s.wait("the levelled surface in the bank", lambda l: len(bank_rows(s)) == 2)
        levelled = os.path.join(docs, "levelled.sdf")
        run_commands([f'SAVE_STUDIABLE "{levelled}" BANK:2 SDF32'])
        dx, dy = sdf_steps(levelled)
        # Full precision: the steps are the file's own, not stretched by the tilt.
        s.check((dx, dy) == (1e-6, 1e-6), f"the levelled steps are {dx!r} x {dy!r} m, the source's 1e-06 x 1e-06")
        s.shot("levelled")

    # ---- studies of the levelled surface
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="parameters", toolbar=False)
    study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot="spectrum", toolbar=False)
    # The 3-D views a user's Studies menu offers (the bitmap axonometrics are for debug runs only).
    for cmd, what in (("ID_STUDIES_GL_MESHED", "Meshed Axonometric"),
                      ("ID_STUDIES_GL_CONTINUOUS", "Continuous Axonometric")):
        study_frame(s, cmd, what, shot="3d-" + cmd.lower(), toolbar=False, pause=1.0)

    # ---- the unit preferences
    with step(s, 'Options > Metrological Preferences..., "Unit Output": Z "Always use nanometers", OK'):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Options", "ID_METROLOGICAL_PREFERENCES")
        d = dialog_titled(s, before, "Preferences")
        s.activate(d)
        sheet_tab(s, d, "Unit Output")
        s.click(dialog_control(s, d, "IDC_NUP_Z_3"), at_text=True)
        s.wait("nanometres chosen", lambda l: dialog_control(s, d, "IDC_NUP_Z_3").get("checked"))
        s.shot("unit-output-nanometres")
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the preferences", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.activate(s.wait_window(regex=MAIN))
        time.sleep(1.0)
        s.shot("after-nanometres")
    with step(s, "File > Export Results into a new Text File...: the heights' parameters are in nm"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, os.path.join(docs, "morning"), "File", "ID_EXPORT_RESULTS_NEW_FILE")
        timed = dialog_titled(s, before, "Information about CSV export")
        s.wait_gone("the timed message", lambda l: any(w["xid"] == timed["xid"] for w in l.windows()), timeout=10)
        units = {k: v for k, v in exported_units(docs, "morning").items() if k in ("Sa", "Sq", "Sz")}
        s.check(set(units.values()) == {"nm"}, f"the height parameters are in {units}")

    # ---- saved, printed, opened again
    day = os.path.join(docs, "day.qrl")
    main = s.listing().window(regex=MAIN)
    with step(s, "File > Save As... day.qrl, then File > Print to a PDF file"):
        s.activate(main)
        type_file_name(s, day, "File", "ID_FILE_SAVE_AS")
        title_is(s, r"^day\.qrl" + MAIN, "the title after the save")
        pdf = os.path.join(docs, "day.pdf")
        print_to_pdf(s, pdf)
        s.check(rough_first_page(s, pdf, "day-printed")[1] > 0.0, "the printed page is blank")
        s.shot("day-saved")
    with step(s, "File > New, then File > Open... day.qrl: no question about old 3-D studies, the page as saved"):
        close_document(s)
        before = {w["xid"] for w in s.listing().windows()}
        type_file_name(s, day, "File", "ID_FILE_OPEN")
        title_is(s, r"^day\.qrl" + MAIN, "the title after the opening")
        time.sleep(1.5)
        boxes = [w for w in s.listing().windows() if w["xid"] not in before and plain(w.get("title", "")) == APP]
        texts = [" ".join(e.get("text", "") for e in b["inside"]) for b in boxes]
        s.check(not boxes, f"opening the document asks {texts}")
        for b in boxes:  # answered No, so that the rest of the day goes on
            s.activate(b)
            buttons = find(b, text="No")
            if buttons:
                s.click(buttons[0])
        s.activate(s.listing().window(regex=MAIN))
        s.shot("day-reopened")
    with step(s, "File > New: the opened document holds what was saved, nothing to save"):
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_FILE_NEW")
        time.sleep(1.0)
        asked = [w for w in s.listing().windows() if w["xid"] not in before and find(w, regex=r"^Save changes to ")]
        s.check(not asked, "the document opened unchanged asks to save changes (its 3-D frames were replaced)")
        if asked:
            answer_save_question(s, before, "No", None)
        title_is(s, r"^Untitled" + MAIN, "the title of the new document")

    # ---- afternoon: a population of four documents
    others = []
    with step(s, "three more surfaces, each with its parameters, saved as documents"):
        for k in range(3):
            surface = os.path.join(docs, f"part{k}.sdf")
            write_surface(surface, 40, 30, lambda i, j, k=k: (1 + k) * 0.2 * math.sin(i / (2.0 + k)) * math.cos(j / 3.0))
            run_commands(["NEW_DOCUMENT", f'LOAD_STUDIABLE "{surface}"'])
            s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
            s.choose("Studies", "ID_STUDIES_PARAMETERS")
            time.sleep(0.5)
            doc = os.path.join(docs, f"part{k}.qrl")
            run_commands([f'SAVE_DOCUMENT "{doc}"'])
            others.append(doc)
    population = os.path.join(docs, "day.sts")
    with open(population, "w", newline="\r\n") as f:
        f.write("KX_STATISTICS_FILE\n\nGROUP_NUMBERS 1\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\nGROUP_NAME day\n"
                "GROUP_UID 0\nFILE_LIST_BEGIN\n" + "".join(d + "\n" for d in [day] + others) +
                "FILE_LIST_END\nGROUP_END\n")
    with step(s, "Statistics > Apply Analysis to another Populations Source... day.sts: every results file written"):
        before = {w["xid"] for w in s.listing().windows()}
        type_file_name(s, population, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        box, text = message_box(s, before)
        s.check("Generating statistics can take a few minutes" in text, f"the box says {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        results = [d[:-4] + "_results.txt" for d in [day] + others]
        s.wait("the results files", lambda l: all(os.path.exists(r) for r in results), timeout=60)
        # Nobody answers inside a population run: no box may wait for an answer.
        time.sleep(1.0)
        stray = [w.get("title") for w in s.listing().windows() if w["xid"] not in before and
                 plain(w.get("title", "")) == APP]
        s.check(not stray, f"the population run left boxes open: {stray}")
        s.activate(s.listing().window(regex=MAIN))
    with step(s, "each statistics chart opens on a parameter the documents have, with its values"):
        for cmd in ("ID_STATISTICS_CONTROL_CHART", "ID_STATISTICS_HISTOGRAM", "ID_STATISTICS_BOX_PLOT",
                    "ID_STATISTICS_SCATTER_PLOT", "ID_STATISTICS_SUMMARY"):
            menu_frame(s, "Statistics", cmd, cmd, "chart-" + cmd.lower(), toolbar=False, pause=0.8, alive=False)
        pdf = os.path.join(docs, "charts.pdf")
        print_to_pdf(s, pdf)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        words = " ".join(text.split())
        for title in ("Control Chart of", "Histogram of", "Box Plot of", "Scatter Plot of"):
            at = words.find(title)
            s.check(at >= 0 and words[at + len(title):].lstrip().startswith('"Sa"'),
                    f"the printed chart reads {words[at:at + 60]!r}" if at >= 0 else f"no chart titled {title!r}")
        # the scatter plot of Sa against itself: a correlation of 1 over the four documents
        r2 = re.search(r"r2 = (\S+)", words)
        s.check(r2 is not None and r2.group(1) == "1", f"the scatter plot reads {r2.group(0) if r2 else words[:200]!r}")
    s.stop_program()
