#!/usr/bin/env python3
"""Runs the acceptance scenarios against the built program, side by side: each scenario on an X server
(Xvfb) and window manager (openbox) of its own, started for it and stopped by process id after it,
as many at once as the machine has cores. Prints each scenario's steps as it ends, a failed step's
reason and screenshot, every scenario's time, the wall time and a closing "N passed, N failed" line;
exits non-zero when a scenario failed.

    run.py --program build/bin/quorlands --out build/acceptance [--jobs N] [scenario ...]

ACCEPTANCE_JOBS=<n> sets how many run at once; ACCEPTANCE_DISPLAY="<n> ..." gives the display numbers
to use (a machine where numbers are handed out), 40 to 99 otherwise. With --one, a single scenario
runs on the X server that DISPLAY names (what each runner of the side-by-side run does).
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Session, StepFailed  # noqa: E402
from scenarios import ALONE, SCENARIOS  # noqa: E402

SCENARIO_LIMIT = 150  # seconds; each wait inside has its own, shorter limit (long scenarios near 90 s on a loaded machine)
# A runner still there this long after its scenario's limit is stuck: it is stopped from outside.
RUNNER_GRACE = 30
SCREEN = "1600x1000x24"


class Interrupted(Exception):
    pass


# ---- one scenario, in a runner process of its own

def on_alarm(signum, frame):
    raise StepFailed(f"the scenario ran longer than {SCENARIO_LIMIT} s")


class Stopped(BaseException):
    """The runner was told to stop: not a step's failure that a scenario may catch and go on from."""


def on_term(signum, frame):
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    raise Stopped()


def run_one(name, program, out):
    """Runs one scenario on the X server of DISPLAY; 0 when it passed."""
    fn = dict(SCENARIOS)[name]
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    print(f"  {name}: {fn.__doc__.strip().splitlines()[0]}", flush=True)
    s = Session(name, program, out, os.environ["DISPLAY"])
    t0 = time.monotonic()
    signal.alarm(SCENARIO_LIMIT)
    try:
        fn(s)
        signal.alarm(0)
        if s.faults:
            print(f"  {name}: FAILED\n" + "".join(f"    {f}\n" for f in s.faults), end="", flush=True)
            return 1
        print(f"  {name}: passed ({time.monotonic() - t0:.1f} s)", flush=True)
        return 0
    except Exception as e:  # a failed step, or a fault of the harness itself: both fail the scenario
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the report is written whatever comes now
        shot = s.shot("FAILED")
        # What the program listed and where the pointer was, to tell a click that went astray.
        try:
            shutil.copyfile(s.listing_path, os.path.join(s.dir, "FAILED-windows.json"))
            shot += f" (pointer {s.xdo('getmouselocation').strip()})"
        except Exception:  # noqa: BLE001 - a report without them still goes out
            pass
        reason = str(e) if isinstance(e, StepFailed) else traceback.format_exc()
        for f in s.faults:
            print(f"    {f}")
        print(f"  {name}: FAILED at {reason}\n    screenshot: {shot}\n    program output: {s.dir}", flush=True)
        return 1
    except Stopped:
        print(f"  {name}: stopped at step '{s.step_name}' ({time.monotonic() - t0:.1f} s)", flush=True)
        return 1
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the program is ended whatever comes now
        s.stop()


# ---- the side-by-side run

class Processes:
    """Every process the run starts, so that an interruption stops each of them by its id: the runners
    first (each ends its program), then the window managers, then the X servers."""
    RUNNER, WINDOW_MANAGER, X_SERVER = range(3)

    def __init__(self):
        self.lock = threading.Lock()
        self.live = {}  # process: rank
        self.stopping = False

    def start(self, rank, args, **kw):
        with self.lock:
            if self.stopping:
                raise Interrupted()
            p = subprocess.Popen(args, start_new_session=True, **kw)
            self.live[p] = rank
            return p

    def stop(self, p, grace=5.0):
        self.stop_together([p], grace)

    def stop_together(self, ps, grace):
        """SIGTERM to each; after grace, SIGKILL to the process group of each one left (a runner's group
        holds the tools it started)."""
        for p in ps:
            if p.poll() is None:
                p.terminate()
        end = time.monotonic() + grace
        for p in ps:
            try:
                p.wait(timeout=max(0.0, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except OSError:
                    pass
                p.wait()
        with self.lock:
            for p in ps:
                self.live.pop(p, None)

    def stop_all(self):
        with self.lock:
            self.stopping = True
            live = dict(self.live)
        for rank in (self.RUNNER, self.WINDOW_MANAGER, self.X_SERVER):
            self.stop_together([p for p, r in live.items() if r == rank], grace=6.0)


class Displays:
    """Display numbers nobody holds: no lock file, no socket, and not one this run is starting. The X
    server takes the lock itself and says when it is ready, so two runs that picked the same number
    find out, and the second tries the next one."""

    def __init__(self, numbers):
        self.numbers = numbers
        self.lock = threading.Lock()
        self.taken = set()

    def pick(self, tried):
        with self.lock:
            for n in self.numbers:
                if n in self.taken or n in tried:
                    continue
                if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    continue
                self.taken.add(n)
                return n
        return None

    def release(self, n):
        with self.lock:
            self.taken.discard(n)


def start_x_server(procs, displays):
    """An Xvfb on a free display, ready for clients: (number, process)."""
    tried = set()
    while len(tried) < 10:
        n = displays.pick(tried)
        if n is None:
            break
        tried.add(n)
        r, w = os.pipe()
        try:
            # Without -noreset the server starts afresh whenever its last client leaves, and refuses
            # connections meanwhile: the window manager may come just then.
            p = procs.start(procs.X_SERVER, ["Xvfb", f":{n}", "-screen", "0", SCREEN, "-nolisten", "tcp",
                                             "-noreset", "-displayfd", str(w)],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            os.close(r)
            os.close(w)
            displays.release(n)
            raise
        os.close(w)
        # The server writes its number once clients can connect, and ends at once when another one
        # holds the number.
        said, ended = b"", False
        end = time.monotonic() + 20
        while time.monotonic() < end and not said.endswith(b"\n"):
            if select.select([r], [], [], 0.2)[0]:
                chunk = os.read(r, 16)
                ended = not chunk
                if ended:
                    break
                said += chunk
        os.close(r)
        if said.strip() == str(n).encode() and p.poll() is None:
            return n, p
        procs.stop(p)
        displays.release(n)
        if not ended:
            raise RuntimeError(f"Xvfb :{n} was not ready 20 s after it started")
    raise RuntimeError("no free X display" + (f" (tried {sorted(tried)})" if tried else ""))


def start_window_manager(procs, env):
    """An openbox on the display, once it manages windows: xdotool activates a window only when the
    window manager says it can."""
    with tempfile.TemporaryFile() as said:
        p = procs.start(procs.WINDOW_MANAGER, ["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=said)
        end = time.monotonic() + 30
        while p.poll() is None:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], env=env, capture_output=True, text=True,
                               timeout=10)
            if "_NET_ACTIVE_WINDOW" in r.stdout:
                return p
            if time.monotonic() > end:
                raise RuntimeError("openbox did not manage the display 30 s after it started")
            time.sleep(0.1)
        said.seek(0)
        message = said.read().decode("utf-8", "replace").strip().replace("\n", "; ")
    raise RuntimeError(f"openbox ended (code {p.returncode}) as it started: {message}")


def run_on_own_display(name, args, procs, displays):
    """Starts an X server and a window manager, runs the scenario's runner on them and stops all three:
    (passed, seconds, output, display)."""
    t0 = time.monotonic()
    log = tempfile.TemporaryFile()
    note = ""
    passed = False
    server = wm = runner = None
    number = None
    try:
        number, server = start_x_server(procs, displays)
        env = dict(os.environ, DISPLAY=f":{number}")
        wm = start_window_manager(procs, env)
        runner = procs.start(procs.RUNNER, [sys.executable, os.path.abspath(__file__), "--program", args.program,
                                            "--out", args.out, "--one", name],
                             env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            passed = runner.wait(timeout=SCENARIO_LIMIT + RUNNER_GRACE) == 0
        except subprocess.TimeoutExpired:
            note = f"  {name}: FAILED: its runner was stopped {SCENARIO_LIMIT + RUNNER_GRACE} s after it started\n"
    except Interrupted:
        note = f"  {name}: stopped\n"
    except Exception as e:
        note = f"  {name}: FAILED: {e}\n"
    finally:
        for p in (runner, wm, server):
            if p is not None:
                procs.stop(p)
        if number is not None:
            displays.release(number)
    log.seek(0)
    text = log.read().decode("utf-8", "replace") + note
    log.close()
    return passed, time.monotonic() - t0, text, f":{number}" if number is not None else ""


def run_side_by_side(names, args):
    jobs = max(1, min(args.jobs, len(names)))
    numbers = [int(n) for n in os.environ.get("ACCEPTANCE_DISPLAY", "").split()] or list(range(40, 100))
    jobs = min(jobs, len(numbers))
    procs, displays = Processes(), Displays(numbers)
    results = {}
    printing = threading.Lock()
    # The scenarios that must run alone come first, one by one; the others then share the machine.
    waves = [[n] for n in names if n in ALONE] + [[n for n in names if n not in ALONE]]

    def worker(queue, lock):
        while True:
            with lock:
                if not queue or procs.stopping:
                    return
                name = queue.pop(0)
            passed, seconds, text, display = run_on_own_display(name, args, procs, displays)
            with printing:
                if procs.stopping:
                    text += "" if f"  {name}: stopped" in text else f"  {name}: stopped\n"
                else:
                    results[name] = (passed, seconds, display, text)
                print(text, end="", flush=True)

    print(f"acceptance: {len(names)} scenarios, {jobs} at once, each on an X server of its own", flush=True)
    t0 = time.monotonic()
    interrupted = False
    try:
        for wave in waves:
            queue, lock = list(wave), threading.Lock()
            threads = [threading.Thread(target=worker, args=(queue, lock), daemon=True)
                       for _ in range(min(jobs, len(wave)))]
            for t in threads:
                t.start()
            for t in threads:
                while t.is_alive():
                    t.join(0.5)
    except (KeyboardInterrupt, Interrupted):
        interrupted = True
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        print("acceptance: interrupted; stopping the scenarios, their window managers and X servers", flush=True)
        procs.stop_all()
        for t in threading.enumerate():
            if t is not threading.current_thread() and t.daemon:
                t.join(15)
    wall = time.monotonic() - t0

    failed = [n for n in names if n in results and not results[n][0]]
    passed = [n for n in names if n in results and results[n][0]]
    print("acceptance: times")
    for n in names:
        if n in results:
            ok, seconds, display, _ = results[n]
            print(f"    {n:<28} {seconds:6.1f} s  {'passed' if ok else 'FAILED'}  on {display}")
    # Repeated last: a log that keeps only its end still says why.
    for n in failed:
        lines = results[n][3].rstrip("\n").splitlines()
        end = next((i for i, line in enumerate(lines) if f"  {n}: FAILED" in line), max(0, len(lines) - 12))
        print(f"acceptance: why {n} failed")
        for line in lines[end:]:
            print("  " + line)
    total = sum(r[1] for r in results.values())
    print(f"acceptance: wall time {wall:.1f} s ({jobs} at once; the scenarios' times add up to {total:.1f} s)")
    print(f"acceptance: {len(passed)} passed, {len(failed)} failed" + (f" ({', '.join(failed)})" if failed else "")
          + (f", {len(names) - len(results)} stopped or not run" if len(results) < len(names) else ""), flush=True)
    if interrupted:
        return 130
    return 1 if failed or len(results) < len(names) else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("ACCEPTANCE_JOBS") or 0) or
                    len(os.sched_getaffinity(0)))
    ap.add_argument("--one", help=argparse.SUPPRESS)
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    args = ap.parse_args()
    args.program = os.path.abspath(args.program)
    args.out = os.path.abspath(args.out)
    known = [n for n, _ in SCENARIOS]
    unknown = set(args.names + ([args.one] if args.one else [])) - set(known)
    if unknown:
        print(f"acceptance: no scenario {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    if args.one:
        if not os.environ.get("DISPLAY"):
            print("acceptance: no DISPLAY", file=sys.stderr)
            return 2
        return run_one(args.one, args.program, args.out)

    def on_signal(signum, frame):
        raise Interrupted()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    return run_side_by_side([n for n in known if not args.names or n in args.names], args)


if __name__ == "__main__":
    sys.exit(main())
