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
    """Operators > Form removal, Polynomial form removal, then Spatial Filtering with "Residue" ticked:
    after each, the bank window highlights the working result (the studiable without the form, the
    filtered one), the one the status bar names and the next command works on, not the form alone or
    the residue listed last."""
    open_surface(s, "bowl", nx=100, ny=80,
                 height=lambda i, j: 0.0005 * ((i - 50) ** 2 + (j - 40) ** 2) + 0.2 * math.sin(i / 3.0) * math.cos(j / 4.0))
    rows = 1

    def residue(d):
        box = dialog_control(s, d, "IDC_SF_WANT_RESIDUE")
        if not box.get("checked"):
            s.click(box, at_text=True)
            s.wait("Residue ticked", lambda l: dialog_control(s, d, "IDC_SF_WANT_RESIDUE").get("checked"))
    for command, title, shot, act, working in (
            ("ID_OP_FORM_REMOVAL", "Operator: Form removal", "form-removal", None, "Form removed"),
            ("ID_OP_POLYNOMIAL_FORM_REMOVAL", "Operator: Form removal", "polynomial-form-removal", None, "Form removed"),
            ("ID_OP_SPATIAL_FILTERING", "Operator: Spatial Filtering", "spatial-filtering-residue", residue, "Filtered")):
        if rows > 1:  # a surface of its own, current once opened
            open_surface_file(s, f"tilted{rows}", nx=90, ny=70, height=lambda i, j: 0.01 * i + 0.2 * math.sin(i / 3.0 + j / 5.0))
            rows += 1
        with step(s, f"{command}, OK: the bank highlights the working result, {working!r}"):
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Operators", command)
            answer_operator_dialog(s, before, title, shot + "-dialog", act=act)
            rows += 2
            s.wait("both results in the bank", lambda l: len(bank_rows(s)) == rows, timeout=30)
            time.sleep(0.8)
            s.shot(shot + "-bank")
            index, text = bank_selected(s)
            pane = (status_panes(s.listing()) or ["", ""])[1]
            s.check(index == rows - 2 and working in (text or ""),
                    f"the bank highlights row {index} {text!r} of {bank_rows(s)}")
            s.check(working in pane, f"the status bar names {pane!r}")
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


def pdf_pages_text(pdf):
    """The text of each page of a PDF file, as the system's PDF tools read it."""
    import subprocess
    out = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
    return out.split("\f")


def tables_keep_the_page(s):
    """A surface's Parameters table given three families' parameters with "Copy all >>": the table grows
    with its list, a second table opens at the height of the long list, and the page printed to PDF
    holds each table whole on one page."""
    import os
    from .day_rows import cutoff_lowered, rich_edit
    from .day_rows_three import pick_combo_entry
    from .files import print_to_pdf
    open_surface(s, "plateau", nx=64, ny=48, height=lambda i, j: math.sin(i / 4.0) * math.cos(j / 6.0) + 0.01 * i)
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="first-table", toolbar=False, pause=1.0)
    table, _ = rich_edit(s)
    at = ((table[0] + table[2]) // 2, (table[1] + table[3]) // 2)
    with step(s, "\"Define a list of parameters\": three families' parameters copied, OK: the table grows"):
        s.xdo("mousemove", str(at[0]), str(at[1]))
        s.xdo("click", "1")
        time.sleep(0.5)
        before = {w["xid"] for w in s.listing().windows()}
        context_menu_pick(s, at, ["Up"], "table-context")
        d = dialog_titled(s, before, "Define a list of parameters")
        s.activate(d)
        def combo_items(l):
            w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
            hits = find(w, id=IDS["IDC_PS_FAMILY"]) if w else []
            return hits[0].get("items") if hits else None
        # Three families: a list shorter than a page, longer than what is left under the image.
        families = [f for f in s.wait("the families", combo_items) if f][:3]
        for family in families:
            pick_combo_entry(s, d, "IDC_PS_FAMILY", family)
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_PS_COPY_ALL"))
            time.sleep(0.5)
            for w in [w for w in s.listing().windows() if w["xid"] not in before]:
                s.activate(w)
                s.key("Return")
                s.wait_gone("the box", lambda l: any(x["xid"] == w["xid"] for x in l.windows()))
            s.activate(d)
        s.shot("all-families-copied")
        close_dialog(s, d)
        time.sleep(1.5)
        s.shot("first-table-grown")
    before = {w["xid"] for w in s.listing().windows()}
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="second-table", toolbar=False, pause=1.5,
                title="Studies > Parameters again: the new table opens at the height of the long list")
    with step(s, "the list remembers the 0.8 mm copied: the new table lowers it to its surface's and says so"):
        cutoff_lowered(s, before, "0.8 mm", "23.5 µm")
    with step(s, "the second table holds its whole list"):
        second, words = rich_edit(s)
        s.check(second[3] - second[1] > 3 * (table[3] - table[1]) // 2,
                f"the new table {second} is not sized to its list (the first table opened at {table})")
    pdf = os.path.join(s.folders["docs"], "tables.pdf")
    with step(s, "the page printed to PDF: each table whole on one page"):
        s.activate(s.listing().window(regex=MAIN))
        print_to_pdf(s, pdf)
        pages = pdf_pages_text(pdf)
        s.shot("tables-printed")
        import shutil
        import subprocess
        shutil.copy(pdf, os.path.join(s.dir, "tables.pdf"))
        subprocess.run(["pdftoppm", "-r", "40", "-png", pdf, os.path.join(s.dir, "printed-page")], timeout=120,
                       capture_output=True)
        # The first and last parameter names of the list, and on each page as many of the one as of the other.
        names = [line.split()[0] for line in words.splitlines() if "=" in line and line.split()]
        first, last = (names[0], names[-1]) if names else ("?", "?")
        counts = [(p.count(first + " "), p.count(last + " ")) for p in pages]
        whole = sum(a for a, _ in counts)
        s.check(whole >= 2 and all(a == b for a, b in counts),
                f"the tables' first and last rows ({first}, {last}) per printed page: {counts}")
    s.stop_program()


def page_keys_without_a_click(s):
    """The page takes keys with no click on it: after the studiable's open dialog, Delete removes the
    selected frame and Tab selects the next one; after a dialog (Rename, Escape) Delete works
    again; F6 takes the keys to the bank, whose Down selects the next studiable, and F6 brings
    them back to the page."""
    open_surface(s, "first", nx=40, ny=30, height=lambda i, j: math.sin(i / 5.0) + 0.2 * j / 30.0)
    open_surface_file(s, "second", nx=40, ny=30, height=lambda i, j: math.cos(j / 4.0) + 0.1 * i / 40.0)
    area = page_view_rect(s)
    time.sleep(1.0)

    def keyed(key, what, changed=2000):
        before = page_pixels(s, area)
        s.key(key)
        after = settled_pixels(s, area, before, changed=changed)
        n = changed_frame_pixels(before, after, everywhere=True)
        s.check(n > changed, f"{what}: {n} pixels of the page changed on {key}")
        return n
    with step(s, "Delete with no click on the page: the selected frame goes"):
        s.shot("two-frames")
        keyed("Delete", "the selected frame is not deleted")
        s.shot("after-delete")
    with step(s, "Tab: the remaining frame is selected"):
        keyed("Tab", "no frame is selected", changed=50)
        s.shot("after-tab")
    with step(s, "F2 (Rename Current Studiable...), Escape, then Delete: the selected frame goes"):
        before = {w["xid"] for w in s.listing().windows()}
        s.key("F2")
        d = s.wait("the rename dialog", lambda l: next((w for w in l.windows() if w["xid"] not in before), None))
        s.activate(d)
        s.shot("rename-dialog")
        s.key("Escape")
        s.wait_gone("the rename dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        time.sleep(0.5)
        keyed("Delete", "the frame is not deleted after the dialog")
        s.shot("after-dialog-delete")
    with step(s, "F6: the keys go to the bank; Down selects the next studiable; F6 comes back"):
        first, _ = bank_selected(s)
        s.key("F6")
        time.sleep(0.5)
        s.key("Up" if first == 1 else "Down")
        s.wait("another bank row selected", lambda l: bank_selected(s)[0] not in (None, first), timeout=5)
        s.shot("bank-by-keys")
        s.key("F6")
        time.sleep(0.5)
        panes = status_panes(s.listing()) or ["", ""]
        s.check(bank_selected(s)[1].split(" : ")[-1].split(" (")[0] in panes[1], f"the status bar reads {panes}")
    s.stop_program()


def statistics_of_two_tables(s):
    """Two documents, each a surface with two Parameters tables, saved; Statistics > Apply Analysis to
    another Populations Source... writes their results files, in which each table's Sa has a name of
    its own; Statistics > Statistical Summary then counts both tables' values, none left out."""
    import os
    import re
    from .files import message_box
    from .tools import command_file_run
    tmp, docs = s.folders["tmp"], s.folders["docs"]
    status = os.path.join(tmp, "murelith.log")
    command = os.path.join(tmp, "Quorlands.log")
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\General\\LogFile]\n"
                "\"ScanTime\"=dword:00000064\n")
    start_to_main(s)
    documents = [os.path.join(docs, f"two tables {n}.qrl") for n in ("a", "b")]
    for i, doc in enumerate(documents):
        surface = os.path.join(docs, f"tables{i}.sdf")
        write_surface(surface, 64, 48, height=lambda x, y, i=i: (1 + i) * math.sin(x / 4.0) * math.cos(y / 6.0))
        with step(s, f"a surface with two Parameters tables saved as {os.path.basename(doc)!r}"):
            answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{surface}"'])
            s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
            s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
            for _ in range(2):
                s.activate(s.listing().window(regex=MAIN))
                s.choose("Studies", "ID_STUDIES_PARAMETERS")
                time.sleep(1.0)
            s.shot(f"two-tables-{i}")
            answer = command_file_run(s, command, status, [f'SAVE_DOCUMENT "{doc}"'])
            s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(doc), f"the answer is {answer!r}")
    population = os.path.join(docs, "tables.sts")
    with open(population, "w", newline="\r\n") as f:
        f.write("KX_STATISTICS_FILE\n\nGROUP_NUMBERS 1\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\nGROUP_NAME tables\n"
                "GROUP_UID 0\nFILE_LIST_BEGIN\n" + "".join(d + "\n" for d in documents) + "FILE_LIST_END\nGROUP_END\n")
    results = [d[:-4] + "_results.txt" for d in documents]
    with step(s, "Statistics > Apply Analysis to another Populations Source...: each table's Sa by a name of its own"):
        for r in results:
            if os.path.exists(r):
                os.remove(r)
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, population, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        box, text = message_box(s, before)
        s.check("Generating statistics can take a few minutes" in text, f"the box says {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.wait("the results files", lambda l: all(os.path.exists(r) for r in results), timeout=30)
        time.sleep(1.0)
        names = []
        for r in results:
            lines = open(r, "rb").read().decode("utf-16").replace("\0", "").splitlines()
            sa = [line.split("\t")[1] for line in lines if re.match(r"Sa( \[\d+\])?\t", line)]
            s.check(len(sa) == 2 and len(set(sa)) == 2 and all(re.fullmatch(r"Sa \[\d+\]", n) for n in sa),
                    f"{os.path.basename(r)} names the tables' Sa {sa}")
            names.append(sorted(sa))
        s.check(names[0] == names[1], f"the documents name their tables' Sa {names}")
    with step(s, "Statistics > Statistical Summary: both tables' Sa over both documents"):
        menu_frame(s, "Statistics", "ID_STATISTICS_SUMMARY", "Statistical Summary", "summary-of-two-tables",
                   pause=1.0, alive=False)
        values = os.path.join(docs, "tables_values.txt")
        s.wait("the population's values file", lambda l: os.path.exists(values), timeout=10)
        rows = [line.rstrip("\r\n").split("\t") for line in open(values, encoding="latin-1")]
        columns = {name: k for k, name in enumerate(rows[0]) if name in names[0]}
        s.check(len(columns) == 2, f"the values file's columns are {rows[0]}")
        filled = [[row[k] for k in columns.values()] for row in rows[2:]]
        s.check(len(filled) == 2 and all(v != "*****" for row in filled for v in row),
                f"the population's Sa values are {filled}")
        # The second surface is the first one twice as high: each table's Sa doubles.
        a, b = ([float(v) for v in row] for row in filled)
        s.check(all(abs(y - 2 * x) <= 1e-3 * abs(y) for x, y in zip(a, b)), f"Sa of the two documents: {a}, {b}")
    with step(s, "Statistics > Scatter Plot: the plot opens on two different parameters, printed in its title"):
        import subprocess
        from .files import print_to_pdf
        menu_frame(s, "Statistics", "ID_STATISTICS_SCATTER_PLOT", "Scatter Plot", "scatter-of-two-tables",
                   pause=1.0, alive=False)
        pdf = os.path.join(docs, "scatter.pdf")
        print_to_pdf(s, pdf)
        done = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=30)
        title = re.search(r'Scatter Plot of "([^"]+)" and "([^"]+)"', " ".join(done.stdout.split()))
        s.check(title is not None, f"the printed page reads {done.stdout.strip()[:400]!r}")
        # One table's Sa against the other's is Sa against Sa again: the parameters differ by name.
        kinds = [t.split(" [")[0] for t in title.groups()]
        s.check(kinds[0] != kinds[1], f"the scatter plot opens on {title.groups()}")
    s.stop_program()


def cutoff_past_the_filter_remarked(s):
    """A 3 mm profile's Parameters table (Ra at the default 0.8 mm) saved; File > Substitute the
    Studiables... with a 1273 µm profile: 0.8 mm is shorter than the profile but longer than the
    Gaussian filter takes on it, and the table's remark says so under its row of stars."""
    import os
    docs = s.folders["docs"]
    start_to_main(s)
    open_surface_file(s, "three-mm", nx=3001, ny=1, height=lambda i, j: math.sin(i / 40.0) + 0.3 * math.sin(i / 7.0))
    short = os.path.join(docs, "short.sdf")
    write_surface(short, 1274, 1, height=lambda i, j: math.sin(i / 40.0) + 0.3 * math.sin(i / 7.0))
    before = {w["xid"] for w in s.listing().windows()}
    study_frame(s, "ID_STUDIES_PARAMETERS", "Parameters", shot="long-profile-table", toolbar=False, pause=1.0)
    from .day_rows import rich_edit
    area = page_view_rect(s)
    with step(s, "the table on the 3 mm profile keeps 0.8 mm: no box"):
        time.sleep(0.5)
        boxes = [w for w in s.listing().windows() if w["xid"] not in before and plain(w.get("title", "")) == APP]
        s.check(not boxes, f"boxes came: {[b.get('title') for b in boxes]}")
        # The table as saved: its frame's height, read off its editor.
        s.xdo("mousemove", str(area[0] + 200), str(area[1] + 300))
        s.xdo("click", "1")
        time.sleep(0.5)
        saved, saved_words = rich_edit(s)
        s.key("Escape")
        time.sleep(0.3)
        type_file_name(s, os.path.join(docs, "long.qrl"), "File", "ID_FILE_SAVE_AS")
        s.wait("the saved document", lambda l: os.path.exists(os.path.join(docs, "long.qrl")))
    with step(s, "File > Substitute the Studiables... with the 1273 µm profile: stars and the remark"):
        s.activate(s.wait_window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("File", "ID_SUBSTITUTE_STUDIABLES")
        d = dialog_titled(s, before, "Studiables to be substituted choice")
        s.activate(d)
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_MT_SUBSTITUTE_FILE"))
        fd, _ = file_dialog(s, before)
        choose_file_type(s, fd, "SDF - Surfaces")
        type_into(s, fd, current_name_field(s, fd), short)
        s.key("Return")
        s.wait_gone("the open dialog", lambda l: any(w["xid"] == fd["xid"] for w in l.windows()))
        close_dialog(s, d)
        s.wait("the bank to hold the short profile", lambda l: any("short" in r for r in bank_rows(s)), timeout=30)
        time.sleep(1.5)
        s.shot("short-profile-table")
    with step(s, "the table clicked: Ra of stars and the remark naming the longest cut-off"):
        # The table's frame stands under the profile's: its title band, as the picture shows it.
        s.xdo("mousemove", str(area[0] + 200), str(area[1] + 300))
        s.xdo("click", "1")
        time.sleep(0.5)
        box, words = rich_edit(s)
        text = " ".join(words.split())
        s.shot("short-profile-table-clicked")
        s.check("Ra = *****" in text, f"the table reads {text[:600]!r}")
        # The Gaussian filter takes half the profile at most, shown to the digits the numbers take.
        import re
        m = re.search(r"the cut-off \(0\.8 mm\) is too long for this studiable's length with its filter, which takes "
                      r"at most ([0-9.]+) mm", text)
        s.check(m and abs(float(m.group(1)) - 1.273 / 2) <= 0.0006, f"the table reads {text[-700:]!r}")
    with step(s, "the substituted table grew to its longer text: the remark is not hidden under the frame's end"):
        added = len(words.splitlines()) - len(saved_words.splitlines())
        s.check(added > 0 and box[3] - box[1] >= saved[3] - saved[1] + 8 * added,
                f"the table is {box[3] - box[1]} pixels high with {added} more lines, as saved {saved[3] - saved[1]}")
    s.stop_program()


def form_removal_says_why_not(s):
    """Operators > Geometric Form removal... on a flat surface of noise: OK greyed, and beside the source
    the reason (no sphere in it); the cylinder, the same; Operators > Polynomial form removal... on a
    level plane: OK greyed with its reason (a flat form). Escape closes each."""
    import random

    def noise(i, j):
        return random.Random(i * 1000 + j).uniform(-0.1, 0.1)
    open_surface(s, "noise", nx=60, ny=60, height=noise)

    def why(d):
        return dialog_control(s, d, "IDC_FORM_WHY_NO_OK", enabled=False).get("text", "")
    cases = (("ID_OP_GEOMETRIC_FORM_REMOVAL", None, "holds no such form", "geometric-no-sphere"),
             ("ID_OP_GEOMETRIC_FORM_REMOVAL", "IDC_FORM_CYLINDER", "holds no such form", "geometric-no-cylinder"),
             ("ID_OP_POLYNOMIAL_FORM_REMOVAL", None, "The fitted form is flat", "polynomial-flat"))
    for command, pick, words, shot in cases:
        if command == "ID_OP_POLYNOMIAL_FORM_REMOVAL" and not any("level" in r for r in bank_rows(s)):
            open_surface_file(s, "level", nx=60, ny=60, height=lambda i, j: 0.25)
        with step(s, f"Operators > {command}{' with ' + pick if pick else ''}: OK greyed, the reason beside the source"):
            s.activate(s.listing().window(regex=MAIN))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            d = new_top_level(s, before, "the form removal dialog")
            s.activate(d)
            if pick:
                s.click(dialog_control(s, d, pick))
            s.wait("the reason", lambda l: words in why(d), timeout=15)
            ok = dialog_control(s, d, "IDOK", enabled=False)
            s.check(not ok.get("enabled", True), "OK is given")
            time.sleep(0.3)
            s.shot(shot)
            s.key("Escape")
            s.wait_gone("the dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
    s.stop_program()


def meshed_flat_without_moire(s):
    """Studies > Meshed Axonometric on a flat surface and on a tilted flat one of 120 x 90 samples: the
    mesh's lines stand apart on the screen, the dark fill showing between them, and beat into no
    waves; with every sample's line drawn the lines would cover nearly all the fill."""
    open_surface(s, "flat", nx=120, ny=90, height=lambda i, j: 0.0)
    study_frame(s, "ID_STUDIES_GL_MESHED", "Meshed Axonometric", shot="meshed-flat", toolbar=False, pause=2.0)
    open_surface_file(s, "tilted-flat", nx=120, ny=90, height=lambda i, j: 0.02 * i + 0.01 * j)
    area = page_view_rect(s)
    before = page_pixels(s, area)
    study_frame(s, "ID_STUDIES_GL_MESHED", "Meshed Axonometric", shot="meshed-tilted-flat", toolbar=False, pause=2.0)
    with step(s, "the tilted surface's mesh: the fill shows between its lines"):
        w, after = settled_pixels(s, area, before, changed=1000)
        # The pixels the new frame's picture changed, and among them the fill's near-black ones.
        changed = [after[k:k + 3] for k in range(0, min(len(before[1]), len(after)), 3) if after[k:k + 3] != before[1][k:k + 3]]
        # The surface's pixels: its lines in the palette's colours and its near-black fill (the page,
        # the frame's background and the grey walls are neither).
        dark = sum(1 for p in changed if max(p) < 40)
        lines = sum(1 for p in changed if max(p) >= 40 and max(p) - min(p) > 80)
        share = dark / max(dark + lines, 1)
        s.check(dark + lines > 20000 and 0.2 < share < 0.9,
                f"{dark + lines} pixels of the surface, {share:.2f} of them the fill between the lines")
    s.stop_program()


def exported_rows(path):
    """The rows of a results file File > Export Results wrote, split at its separators."""
    raw = open(path, "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
    return [[p.strip() for p in line.replace(";", "\t").replace(",", "\t").split("\t")]
            for line in text.replace("\0", "").splitlines()]


def profile_spectrum_names(s):
    """Two profiles of other waves, each with Studies > Frequency Spectrum, then File > Export Results
    into a new Text File...: the spectrum's results are named by what they are (Wavelength, Magnitude,
    Phase), no value in a name, the same names for both profiles."""
    import os
    docs = s.folders["docs"]
    names = []
    for n, period in enumerate((25.0, 60.0)):
        if n == 0:
            open_surface(s, "waves-a", nx=1000, ny=1, height=lambda i, j: math.sin(2 * math.pi * i / period))
        else:
            open_surface_file(s, "waves-b", nx=1000, ny=1, height=lambda i, j: 0.5 * math.sin(2 * math.pi * i / period))
        study_frame(s, "ID_STUDIES_SPECTRUM", "Frequency Spectrum", shot=f"profile-spectrum-{n}", toolbar=False, pause=1.0)
        stem = f"spectrum{n}"
        with step(s, f"File > Export Results into a new Text File... {stem}: the spectrum's names hold no value"):
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            type_file_name(s, os.path.join(docs, stem), "File", "ID_EXPORT_RESULTS_NEW_FILE")
            timed = dialog_titled(s, before, "Information about CSV export")
            s.wait_gone("the timed message", lambda l: any(w["xid"] == timed["xid"] for w in l.windows()), timeout=10)
            files = sorted(f for f in os.listdir(docs) if f.startswith(stem) and ".part" not in f)
            s.check(files, f"no export file {stem}* in {docs}")
            rows = exported_rows(os.path.join(docs, files[0]))
            row = next((r for r in rows if any(c.startswith("Wavelength") for c in r)), None)
            s.check(row is not None, f"no Wavelength among the exported names: {rows[:3]}")
            spectrum = [c for c in row if c.startswith(("Wavelength", "Magnitude", "Phase"))]
            s.check(spectrum and not any(ch.isdigit() for c in spectrum for ch in c.split(" [")[0]),
                    f"the spectrum's results are named {spectrum}")
            names.append([c.split(" [")[0] for c in spectrum])
    with step(s, "both profiles' spectra export the same names"):
        s.check(names[0] == names[1][:len(names[0])] or names[1] == names[0][:len(names[1])],
                f"the names are {names}")
    s.stop_program()


def rotation_aligned_on_a_tilted_surface(s):
    """Operators > Rotations... on a tilted surface whose grooves run along X: "Align the texture with
    the X-axis" finds next to no turn, and the angle fields read it as a plain rounded number (0 or
    360, never a power of ten or -0), the turn the preview takes; a trace of a degree typed as the
    turn reads 0."""
    open_surface(s, "tilted-grooves", nx=96, ny=96, height=lambda i, j: 0.004 * i + 0.002 * j + 0.5 * math.sin(j / 2.0))
    with step(s, "Operators > Rotations..., Align the texture with the X-axis: the fields read a rounded angle"):
        s.activate(s.listing().window(regex=MAIN))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_ROTATIONS")
        # A tip or the wait window may come first.
        d = dialog_titled(s, before, "Operator: Surface Rotation")
        s.activate(d)
        s.click(dialog_control(s, d, "IDC_ROT_ALIGN_X"), at_text=True)
        s.wait("the aligned angle", lambda l: dialog_control(s, d, "IDC_ROT_ALIGN_X").get("checked"), timeout=15)
        time.sleep(1.0)
        s.shot("rotation-aligned-tilted")
        texts = [dialog_control(s, d, k, enabled=False).get("text", "") for k in
                 ("IDC_ROT_ANTICLOCKWISE_EDIT", "IDC_ROT_CLOCKWISE_EDIT")]
        import re
        s.check(all(re.fullmatch(r"\d+(\.\d{1,3})?", t) for t in texts), f"the angle fields read {texts}")
        s.check(abs(float(texts[0]) + float(texts[1]) - 360) < 1e-9, f"the angle fields read {texts}")
    with step(s, "a trace of a degree typed as the anticlockwise turn: the fields read 0 and 360"):
        s.click(dialog_control(s, d, "IDC_ROT_ANTICLOCKWISE"), at_text=True)
        field = dialog_control(s, d, "IDC_ROT_ANTICLOCKWISE_EDIT")
        type_into(s, d, field, "7.15e-05")
        s.key("Tab")
        s.wait("the fields rewritten", lambda l: dialog_control(s, d, "IDC_ROT_ANTICLOCKWISE_EDIT",
                                                                   enabled=False).get("text") != "7.15e-05", timeout=10)
        time.sleep(0.5)
        s.shot("rotation-trace-typed")
        texts = [dialog_control(s, d, k, enabled=False).get("text", "") for k in
                 ("IDC_ROT_ANTICLOCKWISE_EDIT", "IDC_ROT_CLOCKWISE_EDIT")]
        s.check(texts == ["0", "360"], f"the angle fields read {texts}")
        s.key("Escape")
        s.wait_gone("the dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
    s.stop_program()


def day_four_repeated(s):
    """The fourth day again, its rows one after another on one X server and one window manager, with
    one registry and one folder of documents: the program is started again where a row starts it (a
    new start is part of the language's row). A template over unsaved frames, the bank after operators
    of several results, tables growing and new tables on their pages, the page by keys alone, a language
    with no translation, the profile spectrum's names, two tables in the statistics, a substituted
    table's remark, then form removal's reasons, the meshed view of a flat surface, the texture's
    alignment on a tilted surface and Copy all."""
    from .day_rows_three import parameter_list_copy_all
    for scenario in (template_asks_to_save, bank_on_working_result, tables_keep_the_page, page_keys_without_a_click,
                     language_untranslated_kept, profile_spectrum_names, statistics_of_two_tables,
                     cutoff_past_the_filter_remarked, form_removal_says_why_not, meshed_flat_without_moire,
                     rotation_aligned_on_a_tilted_surface, parameter_list_copy_all):
        with step(s, f"the day goes on: {scenario.__name__.replace('_', ' ')}"):
            pass
        scenario(s)


# The rows in turn, each within the common limit of a scenario.
day_four_repeated.limit = 13 * 150
