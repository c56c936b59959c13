"""Drives the built program on a running X server as a user would.

A Session starts the program with its own settings, temporary and home folders, reads the window
listing the program writes when QUORLANDS_WINDOW_LIST names a file, and sends real X input with
xdotool. Every wait has a time limit; a failed step raises StepFailed, and the runner saves a
screenshot of the screen beside the message.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


class StepFailed(Exception):
    pass


class HarnessFailed(Exception):
    """One of the harness's own tools failed (the screenshot tool did not answer): no fault of the program.
    The runner tries the scenario once more on a fresh X server."""


# The screenshot tool reads the X server's screen and writes a file: it never waits on the program.
SHOT_LIMIT = 15


def grab(env, args):
    """Runs the screenshot tool on the root window (`import -window root ARGS`); its output, or None when it
    ended in failure. One that does not answer is the harness's failure."""
    try:
        r = subprocess.run(["import", "-window", "root", *args], env=env, capture_output=True, timeout=SHOT_LIMIT)
    except subprocess.TimeoutExpired:
        raise HarnessFailed(f"the screenshot tool (import) did not answer in {SHOT_LIMIT} s") from None
    return r.stdout if r.returncode == 0 else None


def resource_ids(src):
    """The command and control ids of the program's two resource headers, by name."""
    ids = {}
    for header in ("afxres.h", "resource.h"):
        with open(os.path.join(src, header), encoding="utf-8") as f:
            for m in re.finditer(r"^#define\s+(\w+)\s+(0x[0-9A-Fa-f]+|\d+)\s*$", f.read(), re.M):
                ids[m.group(1)] = int(m.group(2), 0)
    return ids


IDS = resource_ids(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src"))


def _run(args, env, timeout=10):
    r = subprocess.run(args, capture_output=True, text=True, timeout=timeout, env=env)
    if r.returncode != 0:
        raise StepFailed(f"{' '.join(args[:2])} failed: {r.stderr.strip() or r.returncode}")
    return r.stdout


def center(entry):
    r = entry["rect"]
    return r["x"] + r["w"] // 2, r["y"] + r["h"] // 2


def plain(text):
    """A menu or control text as shown: no mnemonic marks, no accelerator part."""
    return text.replace("&", "").split("\t")[0].strip()


class Listing:
    """One reading of the program's window listing: top-level windows, each with the entries
    inside it, plus the menu entries (bar titles, items of open popups)."""

    def __init__(self, entries):
        self.entries = entries
        self.tops = []
        for e in entries:
            if e["kind"] in ("menutitle", "menuitem"):
                continue
            if e["depth"] == 0:
                e["inside"] = []
                self.tops.append(e)
            elif self.tops:
                self.tops[-1]["inside"].append(e)

    def windows(self, title=None, regex=None):
        out = [t for t in self.tops if t["kind"] not in ("popupmenu", "tooltip")]
        if title is not None:
            out = [t for t in out if t.get("title") == title]
        if regex is not None:
            out = [t for t in out if re.search(regex, t.get("title", ""))]
        return out

    def window(self, title=None, regex=None):
        w = self.windows(title, regex)
        return w[0] if w else None

    def popups(self):
        return [t for t in self.tops if t["kind"] == "popupmenu"]

    def tips(self):
        return [t for t in self.tops if t["kind"] == "tooltip"]

    def menu_titles(self):
        return [e for e in self.entries if e["kind"] == "menutitle"]

    def menu_items(self, menu=None):
        return [e for e in self.entries if e["kind"] == "menuitem" and (menu is None or e.get("menu") == menu)]

    def title(self, text):
        for e in self.menu_titles():
            if plain(e["text"]) == text:
                return e
        return None

    def item(self, text=None, regex=None, id=None):
        for e in self.menu_items():
            t = plain(e["text"])
            if (text is not None and t == text) or (regex is not None and re.search(regex, t)) or \
                    (id is not None and e["id"] == id and not e["popup"]):
                return e
        return None


def find(top, text=None, cls=None, id=None, qt=None, regex=None):
    """Entries inside a top-level window that match every criterion given."""
    out = []
    for e in top.get("inside", []):
        if text is not None and plain(e.get("text", "")) != text:
            continue
        if regex is not None and not re.search(regex, e.get("text", "")):
            continue
        if cls is not None and e.get("class", "").lower() != cls.lower():
            continue
        if id is not None and e.get("id") != id:
            continue
        if qt is not None and e.get("qt") != qt:
            continue
        out.append(e)
    return out


class Session:
    def __init__(self, name, program, outdir, display):
        self.name = name
        self.program = program
        self.dir = os.path.join(outdir, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.root = tempfile.mkdtemp(prefix=f"quorlands-accept-{name}-")
        self.folders = {k: os.path.join(self.root, k) for k in ("registry", "tmp", "home", "docs")}
        for d in self.folders.values():
            os.makedirs(d, mode=0o700)
        self.listing_path = os.path.join(self.root, "windows.json")
        self.env = dict(os.environ)
        # Every folder the program writes to is the session's own: sessions run side by side.
        self.env.update(DISPLAY=display, QUORLANDS_REGISTRY=self.folders["registry"], TMPDIR=self.folders["tmp"],
                        HOME=self.folders["home"], XDG_CONFIG_HOME=os.path.join(self.folders["home"], ".config"),
                        XDG_DATA_HOME=os.path.join(self.folders["home"], ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(self.folders["home"], ".cache"),
                        QUORLANDS_WINDOW_LIST=self.listing_path)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.proc = None
        self.shots = 0
        self.step_name = ""
        self.began = time.monotonic()  # the scenario's steps say when they begin, to tell a slow one
        self.faults = []  # checks that failed without stopping the scenario

    def check(self, ok, message):
        """A check whose failure fails the scenario but lets it go on (the next steps do not need it)."""
        if not ok:
            shot = self.shot("FAULT")
            where = "" if message.startswith("step '") else f"step '{self.step_name}': "
            self.faults.append(f"{where}{message} (screenshot {shot})")
            print(f"      fault: {message}", flush=True)
        return ok

    # ---- the program
    def start(self, *args):
        self.runs = getattr(self, "runs", 0) + 1
        self.out = open(os.path.join(self.dir, f"program-output-{self.runs}.txt"), "w")
        self.proc = subprocess.Popen([self.program, *args], env=self.env, stdout=self.out, stderr=subprocess.STDOUT,
                                     cwd=self.folders["home"], start_new_session=True)

    def last_output(self, lines=8):
        """The end of what the program printed, for a report of its unexpected end."""
        try:
            self.out.flush()
            with open(self.out.name, encoding="utf-8", errors="replace") as f:
                tail = f.read().rstrip("\n").splitlines()[-lines:]
        except (OSError, AttributeError):
            return ""
        return "".join(f"\n        | {line}" for line in tail)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def threads_report(self):
        """Where the program's threads are when it has stopped looking at its windows, kept beside the
        screenshots: a main thread asleep in the kernel's disk or journal waits is the machine's stall,
        one waiting on a lock or a reply is the program's. Says where the main thread waits."""
        if not self.alive():
            return "the program has ended"
        pid = self.proc.pid
        rows, main = [], "?"
        try:
            tids = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
        except OSError:
            return "its threads could not be read"
        for tid in tids:
            def read(name):
                try:
                    with open(f"/proc/{pid}/task/{tid}/{name}", encoding="ascii", errors="replace") as f:
                        return f.read().strip()
                except OSError:
                    return ""
            stat = read("stat")
            state = stat.rsplit(")", 1)[1].split()[0] if ")" in stat else "?"
            wchan = read("wchan") or "-"
            rows.append(f"{tid} {read('comm')!r} state {state} waits in {wchan}\n"
                        + "".join(f"    {line}\n" for line in read("stack").splitlines()))
            if tid == str(pid):
                main = f"its main thread is in state {state}, waiting in {wchan}"
        path = os.path.join(self.dir, "threads.txt")
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.writelines(rows)
        except OSError:
            return main
        return f"{main}; every thread in {path}"

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"the program is still running {timeout} s later")

    def stop_program(self):
        """Ends the program if it still runs, by its process id; the session's folders stay."""
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc is not None:
            self.out.close()
        self.proc = None
        for path in (self.listing_path, self.listing_path + ".beat"):
            try:
                os.remove(path)
            except OSError:
                pass

    def stop(self):
        """Ends the program if it still runs and removes the session's folders."""
        self.stop_program()
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- what is on the screen
    def listing(self):
        try:
            with open(self.listing_path, encoding="utf-8") as f:
                return Listing(json.load(f))
        except (OSError, ValueError):
            return Listing([])

    # The program looks at its windows every 150 ms and counts each look (WindowListing.cpp).
    LOOK = 0.15

    def beats(self):
        try:
            with open(self.listing_path + ".beat", encoding="ascii") as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def wait(self, what, pred, timeout=10.0):
        """Polls the listing until pred(listing) is truthy and returns that value. It gives up once the
        time is out and the program has looked at its windows as often as it would in that time: a
        program kept busy (a long paint, a loaded machine) has not yet shown what it was asked for. A
        program that stops looking altogether is given up on after six times the time."""
        start = time.monotonic()
        looks, last = 0, self.beats()
        while True:
            got = pred(self.listing())
            if got:
                return got
            if self.proc is not None and self.proc.poll() is not None:
                raise StepFailed(f"the program ended (code {self.proc.returncode}) while waiting for {what}"
                                 + self.last_output())
            now = self.beats()
            if now is not None and last is not None:
                looks += now - last if now >= last else now  # a program started again counts from 0
            last = now
            waited = time.monotonic() - start
            looked = now is None or looks * self.LOOK >= timeout
            if waited > timeout and (looked or waited > 6 * timeout):
                busy = "" if looked else (f" (the program looked at its windows {looks} times in {waited:.0f} s;"
                                          f" {self.threads_report()})")
                raise StepFailed(f"waited {timeout:g} s for {what}{busy}")
            time.sleep(0.1)

    def wait_window(self, title=None, regex=None, timeout=10.0):
        return self.wait(f"window {title or regex!r}", lambda l: l.window(title, regex), timeout)

    def wait_gone(self, what, pred, timeout=10.0):
        self.wait(f"{what} to close", lambda l: not pred(l), timeout)

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.dir, f"{self.shots:02d}-{name}.png")
        grab(self.env, [path])
        return path

    # ---- input
    def xdo(self, *args):
        return _run(["xdotool", *args], self.env)

    def move(self, entry, at_text=False):
        # Without --sync: xdotool would wait for ever for a motion when the pointer is already there.
        x, y = center(entry)
        if at_text:  # a check box or radio button: on its box and the start of its text
            x = entry["rect"]["x"] + min(entry["rect"]["w"] // 2, 20)
        self.xdo("mousemove", str(x), str(y))
        time.sleep(0.08)

    def click(self, entry, double=False, at_text=False):
        self.move(entry, at_text)
        self.xdo("click", *(["--repeat", "2", "--delay", "80"] if double else []), "1")

    def key(self, *keys):
        self.xdo("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "15", text)

    def geometry(self, xid):
        """Where the X server has a top-level window: (viewable, x, y, w, h) of its inside, or None when
        the window is gone."""
        r = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True, env=self.env, timeout=5)
        if r.returncode != 0:
            return None
        values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                                 r.stdout, re.M))
        if len(values) != 4:
            return None
        return ("IsViewable" in r.stdout, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def placed(self, top, timeout=10.0):
        """Waits until the window manager has mapped and placed a top-level window and the program knows
        it: the listing shows the window where the X server has it, so the places of its controls are
        those a click reaches. (A window shows in the listing as soon as the program shows it, before
        the window manager has framed and moved it, and a dialog lays itself out again once its frame is
        known.) Returns the window's entry of that listing."""
        return self.wait(f"the window {top.get('title')!r} mapped and placed",
                         lambda l: self.at_place(l, top["xid"]), timeout)

    def at_place(self, listing, xid):
        """The listing's entry of a top-level window if the X server has it mapped where the listing
        says, else None."""
        w = next((w for w in listing.windows() if w["xid"] == xid), None)
        if not w:
            return None
        g = self.geometry(xid)
        r = w["rect"]
        return w if g and g[0] and g[1:] == (r["x"], r["y"], r["w"], r["h"]) else None

    def activate(self, top):
        """Waits until the window manager has mapped and placed a top-level window and makes it the
        active one: input sent before that goes elsewhere. Returns the window's entry as the listing
        shows it once the program too has it as its active window, and brings `top` itself up to date:
        the controls a caller finds in it after are where a click reaches them. (A window the window
        manager made active that the program does not see as active is a fault of the program: its
        commands that ask for the active window find none.)"""
        placed = self.placed(top)
        top.clear()
        top.update(placed)
        self.xdo("windowactivate", "--sync", top["xid"])
        xid = top["xid"]
        return self.wait(f"the window {top.get('title')!r} active",
                         lambda l: next((w for w in l.windows() if w["xid"] == xid and w.get("active")), None),
                         timeout=5)

    # ---- menus
    def open_menu(self, title):
        """Clicks a title of the menu bar and returns the opened popup's items."""
        t = self.wait(f"menu bar title {title!r}", lambda l: l.title(title))
        self.click(t)
        menu = self.wait(f"popup menu of {title!r}", lambda l: l.popups() and l.popups()[0].get("menu"))
        return self.wait(f"items of {title!r}", lambda l: l.menu_items(menu))

    def choose(self, title, command, ends=False):
        """Picks a command (its id's name in the resource headers) from a menu of the menu bar; with
        ends, the program may end at once."""
        self.open_menu(title)
        item = self.wait(f"menu item {command}", lambda l: l.item(id=IDS[command]))
        if not item["enabled"]:
            self.key("Escape")
            raise StepFailed(f"menu item {title} > {plain(item['text'])!r} ({command}) is greyed")
        self.click(item)
        if not (ends and self.proc.poll() is not None):
            try:
                self.wait("menus to close", lambda l: not l.popups(), timeout=5)
            except StepFailed:
                if not (ends and self.proc.poll() is not None):
                    raise
