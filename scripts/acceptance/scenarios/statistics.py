"""Statistics populations whose documents' results files are missing."""

import hashlib
import os
import re
import time

from .steps import *  # noqa: F401,F403
from .files import message_box
from .tools import command_file_run


def population_regenerate(s):
    """Two documents with a parameters study saved without their results files; Statistics > Apply Analysis
    to another Populations Source... on their population asks, then writes both results files while the
    open document waits and comes back under its name; Statistics > Define / Edit Populations Source...
    shows it, its link answers that no help is installed, and it is saved; File > Export Results into a
    new Text File... shows its timed message over the page, which closes by itself. A document naming the
    population, opened through File > Open... while the results files are missing, asks once and writes
    them again. STOP in the progress window during a population of many documents ends the run with
    nothing written from the document it stopped at on."""
    tmp, docs = s.folders["tmp"], s.folders["docs"]
    status = os.path.join(tmp, "murelith.log")
    command = os.path.join(tmp, "Quorlands.log")
    with open(os.path.join(s.folders["registry"], "user.reg"), "w") as f:
        f.write("Quorlands registry 1\n\n[Software\\Arvelo Quint\\Quorlands v4.1\\General\\LogFile]\n"
                "\"ScanTime\"=dword:00000064\n")
    start_to_main(s)
    documents = [os.path.join(docs, f"lot {n}.qrl") for n in ("a", "b")]
    results = [d[:-4] + "_results.txt" for d in documents]
    for i, doc in enumerate(documents):
        with step(s, f"a profile with its parameters study saved as {os.path.basename(doc)!r}"):
            profile = os.path.join(docs, f"profile{i}.sdf")
            # Long enough (5 mm) for the roughness parameters' five sampling lengths.
            write_surface(profile, 5000 + 300 * i, 1, height=lambda x, y, i=i: ((x * (3 + i)) % 17) * 0.05)
            answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{profile}"'])
            s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
            s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=10)
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", "ID_STUDIES_PARAMETERS")
            time.sleep(0.5)
            answer = command_file_run(s, command, status, [f'SAVE_DOCUMENT "{doc}"'])
            s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(doc), f"the answer is {answer!r}")
    population = os.path.join(docs, "lots.sts")
    with step(s, "the results files deleted, the population written"):
        for r in results:
            if os.path.exists(r):
                os.remove(r)
        with open(population, "w", newline="\r\n") as f:
            f.write("KX_STATISTICS_FILE\n\nGROUP_NUMBERS 1\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\nGROUP_NAME lots\n"
                    "GROUP_UID 0\nFILE_LIST_BEGIN\n" + "".join(d + "\n" for d in documents) + "FILE_LIST_END\nGROUP_END\n")
        kept = [open(d, "rb").read() for d in documents]
        title_is(s, r"^lot b\.qrl" + MAIN, "the title before the population")
    with step(s, "Statistics > Apply Analysis to another Populations Source...: asked first"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, population, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        box, text = message_box(s, before)
        s.check("Generating statistics can take a few minutes" in text, f"the box says {text!r}")
        s.activate(box)
        s.shot("population-question")
        s.key("Return")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
    with step(s, "both results files written, the documents untouched, the open document back"):
        s.wait("the results files", lambda l: all(os.path.exists(r) for r in results), timeout=30)
        for r in results:
            with open(r, "rb") as f:
                head = f.read()
            s.check(head.startswith(b"\xff\xfe") and head.count(b"\n\x00") > 1, f"{r} holds {head[:80]!r}")
        s.check([open(d, "rb").read() for d in documents] == kept, "a document of the population was saved over")
        title_is(s, r"^lot b\.qrl" + MAIN, "the title after the regeneration")
        s.shot("population-regenerated")
    with step(s, "Statistics > Define / Edit Populations Source...: the population, a link to its help, saved"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        s.choose("Statistics", "ID_DEFINE_POPULATIONS_SOURCE")
        d = dialog_titled(s, before, "Definition of populations")
        s.activate(d)
        path = dialog_control(s, d, "IDC_POP_FILE_PATH", enabled=False)
        s.check(path.get("text") == population, f"the dialog names {path.get('text')!r}")
        link = dialog_control(s, d, "IDC_POP_LINK_POPULATION", enabled=False)
        s.move(link)
        time.sleep(0.5)
        s.shot("populations-dialog")
        opened = {w["xid"] for w in s.listing().windows()}
        s.click(link)
        # No help file ships: the link says so rather than doing nothing.
        box, text = message_box(s, opened)
        s.check("No help file is installed" in text, f"the box says {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_gone("the help box", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.activate(d)
        s.click(dialog_control(s, d, "IDOK"))
        s.wait_gone("the dialog", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        # Every results file is there: the saved population is only announced, in the timed window.
        timed = s.wait("the timed message", lambda l: next((w for w in l.windows() if w["xid"] not in before and
                                                            plain(w.get("title", "")) == "Quorlands"), None))
        s.shot("population-saved")
        s.wait_gone("the timed message", lambda l: any(w["xid"] == timed["xid"] for w in l.windows()), timeout=10)
        title_is(s, r"^lot b\.qrl" + MAIN, "the title after the population was saved")
    with step(s, "File > Export Results into a new Text File...: the timed message over the page"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, os.path.join(docs, "exported"), "File", "ID_EXPORT_RESULTS_NEW_FILE")
        timed = dialog_titled(s, before, "Information about CSV export")
        s.shot("timed-message")
        s.wait_gone("the timed message", lambda l: any(w["xid"] == timed["xid"] for w in l.windows()), timeout=10)
    analysis = os.path.join(docs, "analysis.qrl")
    with step(s, "the document naming the population saved, the results files deleted again, a new document"):
        answer = command_file_run(s, command, status, [f'SAVE_DOCUMENT "{analysis}"', "NEW_DOCUMENT"])
        s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(analysis), f"the answer is {answer!r}")
        for r in results:
            os.remove(r)
        title_is(s, r"^Untitled" + MAIN, "the title of the new document")
    with step(s, "File > Open... of that document: asked once, both results files written, the document open"):
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, analysis, "File", "ID_FILE_OPEN")
        box, text = message_box(s, before)
        s.check("Generating statistics can take a few minutes" in text, f"the box says {text!r}")
        s.activate(box)
        s.shot("population-question-on-open")
        s.key("Return")
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        s.wait("the results files", lambda l: all(os.path.exists(r) for r in results), timeout=30)
        s.check([open(d, "rb").read() for d in documents] == kept, "a document of the population was saved over")
        title_is(s, r"^analysis\.qrl" + MAIN, "the title after the regeneration")
        time.sleep(1)
        again = [w for w in s.listing().windows() if w["xid"] not in before and w["xid"] != box["xid"] and
                 "Generating statistics" in " ".join(e.get("text", "") for e in w.get("inside", []))]
        s.check(not again, "the question was asked again")
        s.shot("population-regenerated-on-open")
    made = [os.path.join(docs, f"slow {n}.qrl") for n in ("a", "b")]
    # A document of this size opens in about a tenth of a second on a quiet machine, faster on a fast one:
    # the run of two could end before the first click on STOP arrived. Links to the two make a run that
    # lasts many seconds anywhere and takes no room.
    slow = made + [os.path.join(docs, f"slow {k:03d}.qrl") for k in range(len(made), 400)]
    with step(s, "two surfaces with their parameters study saved, linked as 400 documents, then a new document"):
        for i, doc in enumerate(made):
            surface = os.path.join(docs, f"surface{i}.sdf")
            # Large enough for their opening to take a while: STOP comes in the middle of it.
            write_surface(surface, 600, 600, height=lambda x, y, i=i: ((x * (3 + i) + y) % 17) * 0.05)
            answer = command_file_run(s, command, status, ["NEW_DOCUMENT", f'LOAD_STUDIABLE "{surface}"'])
            s.check(answer.startswith("LOG_FILE_OK ("), f"the answer is {answer!r}")
            s.wait("a row in the bank window", lambda l: len(bank_rows(s)) == 1, timeout=20)
            s.activate(s.listing().window(regex=MAIN))
            s.choose("Studies", "ID_STUDIES_PARAMETERS")
            time.sleep(0.5)
            answer = command_file_run(s, command, status, [f'SAVE_DOCUMENT "{doc}"', "NEW_DOCUMENT"])
            s.check(answer.startswith("LOG_FILE_OK (") and os.path.exists(doc), f"the answer is {answer!r}")
        title_is(s, r"^Untitled" + MAIN, "the title of the new document")
        for k, doc in enumerate(slow[len(made):]):
            os.link(made[k % len(made)], doc)
    with step(s, "Statistics > Apply Analysis to another Populations Source... on them, STOP pressed: nothing written"):
        def untouched():
            """Every document of the population is still one of the two, as they were saved: a document
            saved over in place changes both's contents, one written anew is no longer a link to them."""
            return ([hashlib.sha256(open(d, "rb").read()).digest() for d in made] == kept and
                    all(os.stat(d).st_ino in inodes for d in slow))
        kept = [hashlib.sha256(open(d, "rb").read()).digest() for d in made]
        inodes = {os.stat(d).st_ino for d in made}
        for d in slow:
            if os.path.exists(d[:-4] + "_results.txt"):
                os.remove(d[:-4] + "_results.txt")
        population = os.path.join(docs, "slow.sts")
        with open(population, "w", newline="\r\n") as f:
            f.write("KX_STATISTICS_FILE\n\nGROUP_NUMBERS 1\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\nGROUP_NAME slow\n"
                    "GROUP_UID 0\nFILE_LIST_BEGIN\n" + "".join(d + "\n" for d in slow) + "FILE_LIST_END\nGROUP_END\n")
        before = {w["xid"] for w in s.listing().windows()}
        s.activate(s.listing().window(regex=MAIN))
        type_file_name(s, population, "Statistics", "ID_APPLY_ANALYSIS_TO_POPULATION")
        box, text = message_box(s, before)
        s.activate(box)
        main = s.listing().window(regex=MAIN)
        bar = next(e for e in main["inside"] if e.get("id") == IDS["AFX_IDW_STATUS_BAR"])["rect"]
        # The progress window is there from the start, collapsed out of sight between runs.
        progress = next((w for w in s.listing().windows()
                         if any(e.get("id") == IDS["IDC_BARGRAPH_STOP"] for e in w["inside"])), None)
        s.key("Return")
        # The progress window's STOP lies over the start of the status bar. The window listing is not
        # written while the program computes, so the button is clicked where it shows, again and again
        # until the trace log says the run was stopped (a click there without the window does nothing).
        # Where the X server has the window is asked each time: the clicks made while it showed it tell a
        # STOP that did nothing from a run that ended before any click could reach it.
        log = os.path.join(tmp, "QuorlandsSpy4.txt")

        def trace():
            """The trace log's text, or None while there is none."""
            try:
                with open(log, encoding="utf-8", errors="replace") as f:
                    return f.read()
            except OSError:
                return None

        def stopped():
            """The document the run stopped at (before or while opening it), or None."""
            m = re.search(r"RegenerateStatPopulationResults : stopped by the user (?:before|while opening) (.*)$",
                          trace() or "", re.M)
            return m.group(1).strip() if m else None
        def written():
            """The results files of the population's documents, with when each was last written."""
            return {d: os.stat(d[:-4] + "_results.txt").st_mtime_ns for d in slow
                    if os.path.exists(d[:-4] + "_results.txt")}
        shown = []  # the results files written when each click was made on the window the X server showed
        end = time.monotonic() + 30
        while time.monotonic() < end and not stopped():
            g = s.geometry(progress["xid"]) if progress else None
            on = bool(g and g[0] and g[3] > 1 and g[4] > 1)
            x, y = (g[1] + min(20, g[3] // 2), g[2] + g[4] // 2) if on else (bar["x"] + 20, bar["y"] + bar["h"] // 2)
            s.xdo("mousemove", str(x), str(y))
            s.xdo("click", "1")
            if on:
                shown.append(len(written()))
            time.sleep(0.1)
        at_stop = written()
        s.shot("population-stopped")
        at = stopped()
        if at not in slow:
            text = trace()
            lines = text.splitlines() if text is not None else []
            said = [l.strip() for l in lines if "RegenerateStatPopulationResults" in l]
            told = ("it is missing" if text is None else f"its last word on the run: {said[-1]!r}" if said else
                    f"{len(lines)} lines there, none on the run")
            raise StepFailed(f"the trace log names no STOP at a document of the population (it names {at!r}, "
                             f"{told}; {len(at_stop)} of {len(slow)} results files written; "
                             + (f"{len(shown)} clicks on the progress window while the X server showed it, the "
                                f"first with {shown[0]} results files written)" if shown else
                                "no click while the X server showed the progress window"
                                + ("" if progress else ": the window listing has none") + ")"))
        s.wait_gone("the question", lambda l: any(w["xid"] == box["xid"] for w in l.windows()))
        title_is(s, r"^Untitled" + MAIN, "the title after STOP")
        # The click may land in any document on a busy machine: none from the stopped one on has results,
        # each one before it has, and nothing at all is written once the STOP is taken.
        if at in slow:
            s.check(not any(os.path.exists(d[:-4] + "_results.txt") for d in slow[slow.index(at):]),
                    f"a results file was written after STOP at {at}")
            s.check(sorted(at_stop) == sorted(slow[:slow.index(at)]),
                    f"the documents before the STOP at {at} have results files for {sorted(at_stop)}")
        time.sleep(1)
        s.check(written() == at_stop, "a results file was written or rewritten after STOP")
        s.check(untouched(), "a document of the population was saved over")
    s.stop_program()
