#!/usr/bin/env python3
"""Runs the acceptance scenarios against the built program, side by side: each scenario on an X server
(Xvfb) and window manager (openbox) of its own, started for it and stopped by process id after it, as
many at once as the machine has room for when the run starts (its free cores at a scenario's measured
share of a core, a build at a low priority left out, and its free memory). Prints
each scenario's steps as it ends, a failed step's reason and screenshot, every scenario's time, the wall
time and a closing "N passed, N failed" line; exits non-zero when a scenario failed or could not be run.

    run.py --program build/bin/quorlands --out build/acceptance [--jobs N] [scenario ...]

ACCEPTANCE_JOBS=<n> sets how many run at once; ACCEPTANCE_DISPLAY="<n> ..." gives the display numbers
to use (a machine where numbers are handed out), 40 to 99 otherwise; ACCEPTANCE_SCENARIOS=<folder> runs
the scenarios of another package than scenarios/ (the harness's own tests). With --one, a single
scenario runs on the X server that DISPLAY names (what each runner of the side-by-side run does).

The harness's own failures are told apart from the program's: an X server or window manager that does
not start or ends under a scenario, or a screenshot tool that does not answer, is no fault of the
program; the scenario runs once more, on a fresh X server, and the log says why. A scenario that meets
the harness's failure twice is reported as not run. A step of the program keeps its own bound.
"""

import argparse
import importlib
import json
import math
import os
import resource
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

from harness import HarnessFailed, Session, StepFailed  # noqa: E402

if os.environ.get("ACCEPTANCE_SCENARIOS"):
    _other = os.path.abspath(os.environ["ACCEPTANCE_SCENARIOS"])
    sys.path.insert(0, os.path.dirname(_other))
    _scenarios = importlib.import_module(os.path.basename(_other))
else:
    _scenarios = importlib.import_module("scenarios")
ALONE, SCENARIOS = _scenarios.ALONE, _scenarios.SCENARIOS

SCENARIO_LIMIT = 150  # seconds; each wait inside has its own, shorter limit (long scenarios near 90 s on a loaded machine)


def scenario_limit(name):
    """The scenario's own limit where it declares one (a scenario that runs others in turn), else the
    common one."""
    return getattr(dict(SCENARIOS).get(name), "limit", SCENARIO_LIMIT)
# A runner still there this long after its scenario's limit is stuck: it is stopped from outside.
RUNNER_GRACE = 30
# Longer than a scenario and its second attempt take with their X servers' and window managers' starts and
# stops: a run in which no scenario ended for this long is stuck, and is stopped.
STUCK = 600
SCREEN = "1600x1000x24"
# What a runner's exit code says: the scenario passed, failed (the program's fault), or met a failure of
# the harness's own tools.
PASSED, FAILED, HARNESS = 0, 1, 3
# A scenario's peak memory (its program, runner, X server and window manager at their largest) until a
# run has measured it (build/acceptance/peak-memory.json): the largest of the whole set was 450 MB.
PEAK_MEMORY = 600 << 20
# A scenario's share of a core (the processor time of its runner, program, tools, X server and window
# manager over its wall time) until a run has measured it (build/acceptance/cpu-share.json): a scenario
# mostly waits on its display, so a core holds more than one.
CPU_SHARE = 0.5


class Interrupted(Exception):
    pass


# ---- one scenario, in a runner process of its own

g_limit = SCENARIO_LIMIT


def on_alarm(signum, frame):
    raise StepFailed(f"the scenario ran longer than {g_limit} s")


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
    global g_limit
    g_limit = scenario_limit(name)
    signal.alarm(g_limit)
    try:
        fn(s)
        signal.alarm(0)
        if s.faults:
            print(f"  {name}: FAILED\n" + "".join(f"    {f}\n" for f in s.faults), end="", flush=True)
            return FAILED
        print(f"  {name}: passed ({time.monotonic() - t0:.1f} s)", flush=True)
        return PASSED
    except HarnessFailed as e:
        signal.alarm(0)
        print(f"  {name}: the harness failed: {e} (at step '{s.step_name}')", flush=True)
        return HARNESS
    except Exception as e:  # a failed step, or a fault in a scenario's own code: both fail the scenario
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the report is written whatever comes now
        try:
            shot = s.shot("FAILED")
        except HarnessFailed as no_shot:  # the step's failure stands; only its picture is missing
            shot = f"none ({no_shot})"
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
        return FAILED
    except Stopped:
        print(f"  {name}: stopped at step '{s.step_name}' ({time.monotonic() - t0:.1f} s)", flush=True)
        return FAILED
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the program is ended whatever comes now
        s.stop()
        # The runner and the largest of what it started (the program's runs, the tools), for the next
        # run's choice of how many at once.
        own, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
        largest = own.ru_maxrss + children.ru_maxrss
        cpu = own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime
        try:
            with open(os.path.join(s.dir, "peak-memory"), "w") as f:
                f.write(f"{largest * 1024}\n")
            with open(os.path.join(s.dir, "cpu-seconds"), "w") as f:
                f.write(f"{cpu:.3f}\n")
        except OSError:
            pass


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


# What Xvfb says when another server took the number after we looked: its lock, or its socket.
TAKEN = ("Server is already active for display", "Cannot establish any listening sockets")


def start_x_server(procs, displays, avoid=()):
    """An Xvfb on a free display other than those to avoid, ready for clients: (number, process)."""
    tried = set(avoid)
    while len(tried) < 10 + len(avoid):
        n = displays.pick(tried)
        if n is None:
            break
        tried.add(n)
        r, w = os.pipe()
        said_err = tempfile.TemporaryFile()
        try:
            # Without -noreset the server starts afresh whenever its last client leaves, and refuses
            # connections meanwhile: the window manager may come just then.
            p = procs.start(procs.X_SERVER, ["Xvfb", f":{n}", "-screen", "0", SCREEN, "-nolisten", "tcp",
                                             "-noreset", "-displayfd", str(w)],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=said_err)
        except BaseException:
            os.close(r)
            os.close(w)
            said_err.close()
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
            said_err.close()
            return n, p
        procs.stop(p)
        displays.release(n)
        said_err.seek(0)
        message = said_err.read().decode("utf-8", "replace")
        said_err.close()
        failed = None
        if not ended:
            failed = HarnessFailed(f"Xvfb :{n} was not ready 20 s after it started")
        elif not any(taken in message for taken in TAKEN):
            lines = [line.replace("(EE)", "").strip() for line in message.splitlines()]
            lines = [line for line in lines if line and line != "Fatal server error:"]
            failed = HarnessFailed(f"Xvfb :{n} ended (code {p.returncode}) as it started"
                                   + (": " + "; ".join(lines[-2:]) if lines else ""))
        if failed:
            failed.display = n  # not to be tried again at once
            raise failed
        # Another server holds the number (one that took it after we looked): the next number.
    tried -= set(avoid)
    raise HarnessFailed("no free X display" + (f" (tried {sorted(tried)})" if tried else ""))


def start_window_manager(procs, env):
    """An openbox on the display, once it manages windows: xdotool activates a window only when the
    window manager says it can."""
    with tempfile.TemporaryFile() as said:
        p = procs.start(procs.WINDOW_MANAGER, ["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=said)
        end = time.monotonic() + 30
        while p.poll() is None:
            try:
                r = subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], env=env, capture_output=True, text=True,
                                   timeout=10)
            except subprocess.TimeoutExpired:
                raise HarnessFailed("the X server did not answer xprop in 10 s as openbox started") from None
            if "_NET_ACTIVE_WINDOW" in r.stdout:
                return p
            if time.monotonic() > end:
                raise HarnessFailed("openbox did not manage the display 30 s after it started")
            time.sleep(0.1)
        said.seek(0)
        message = said.read().decode("utf-8", "replace").strip().replace("\n", "; ")
    raise HarnessFailed(f"openbox ended (code {p.returncode}) as it started: {message}")


def peak_of(p):
    """The most memory a running process of ours has held (bytes), 0 when unknown."""
    try:
        with open(f"/proc/{p.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError):
        pass
    return 0


def cpu_of(p):
    """The processor time a running process of ours has used (seconds), 0 when unknown."""
    try:
        with open(f"/proc/{p.pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0.0


def attempt_on_own_display(name, args, procs, displays, avoid):
    """Starts an X server and a window manager, runs the scenario's runner on them and stops all three:
    (outcome, output, display number, peak memory, the harness's failure or "")."""
    log = tempfile.TemporaryFile()
    note = harness = ""
    outcome = FAILED
    server = wm = runner = None
    number = None
    peak = 0
    cpu, t0 = 0.0, time.monotonic()
    try:
        number, server = start_x_server(procs, displays, avoid)
        env = dict(os.environ, DISPLAY=f":{number}")
        wm = start_window_manager(procs, env)
        runner = procs.start(procs.RUNNER, [sys.executable, os.path.abspath(__file__), "--program", args.program,
                                            "--out", args.out, "--one", name],
                             env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            code = runner.wait(timeout=scenario_limit(name) + RUNNER_GRACE)
            outcome = code if code in (PASSED, HARNESS) else FAILED
        except subprocess.TimeoutExpired:
            note = f"  {name}: FAILED: its runner was stopped {scenario_limit(name) + RUNNER_GRACE} s after it started\n"
        # The program cannot end the X server or the window manager: one that ended under the scenario
        # failed of itself, and took the scenario with it.
        for p, what in ((server, f"the X server :{number}"), (wm, "the window manager")):
            if outcome != PASSED and p.poll() is not None:
                outcome, harness = HARNESS, f"{what} ended (code {p.returncode}) under the scenario"
    except Interrupted:
        note = f"  {name}: stopped\n"
    except HarnessFailed as e:
        outcome, harness = HARNESS, str(e)
        number = getattr(e, "display", number)
    except Exception as e:
        note = f"  {name}: FAILED: {e}\n"
    finally:
        peak = sum(peak_of(p) for p in (server, wm) if p is not None and p.poll() is None)
        cpu = sum(cpu_of(p) for p in (server, wm) if p is not None and p.poll() is None)
        wall = time.monotonic() - t0
        for p in (runner, wm, server):
            if p is not None:
                procs.stop(p)
        if number is not None:
            displays.release(number)
    log.seek(0)
    text = log.read().decode("utf-8", "replace") + note
    log.close()
    if outcome == HARNESS and not harness:
        said = [line for line in text.splitlines() if f"  {name}: the harness failed" in line]
        harness = said[-1].split("the harness failed: ", 1)[1] if said else "the harness failed"
    if runner is not None:
        try:
            with open(os.path.join(args.out, name, "peak-memory"), encoding="ascii") as f:
                peak += int(f.read())
        except (OSError, ValueError):
            peak = 0
        # Its share of a core, kept beside its peak for the next run's choice of how many at once.
        try:
            with open(os.path.join(args.out, name, "cpu-seconds"), encoding="ascii") as f:
                cpu += float(f.read())
            if outcome == PASSED and wall > 0:
                with open(os.path.join(args.out, name, "cpu-share"), "w", encoding="ascii") as f:
                    f.write(f"{cpu / wall:.3f}\n")
        except (OSError, ValueError):
            pass
    return outcome, text, number, peak, harness


def run_on_own_display(name, args, procs, displays):
    """Runs a scenario on an X server and window manager of its own, and once more on a fresh X server
    when the harness's own tools failed it: (outcome, seconds, output, display, peak memory, the harness's
    failure that made it run again or "")."""
    t0 = time.monotonic()
    outcome, text, number, peak, harness = attempt_on_own_display(name, args, procs, displays, ())
    again = ""
    if outcome == HARNESS and not procs.stopping:
        again = harness
        on = f" on :{number}" if number is not None else ""
        text += f"  {name}: not the program's failure{on}: {harness}; run again on a fresh X server\n"
        # The first attempt's pictures and program output stay beside the second's.
        first = os.path.join(args.out, name)
        if os.path.isdir(first):
            shutil.rmtree(first + "-first-attempt", ignore_errors=True)
            os.rename(first, first + "-first-attempt")
        outcome, second, number, peak, harness = attempt_on_own_display(
            name, args, procs, displays, () if number is None else (number,))
        text += second
        if outcome == HARNESS:
            text += f"  {name}: NOT RUN: the harness failed again: {harness}\n"
    return outcome, time.monotonic() - t0, text, f":{number}" if number is not None else "", peak, again


def choose_jobs(cores, machine_cores, load, free_memory, peak, share=CPU_SHARE):
    """How many scenarios at once on a machine found so: as many as the cores left free hold at a
    scenario's share of a core (the cores this run may use, no more than the machine's cores less its
    1-minute load average, what runs at a low priority left out; at least 2), and no more than the free memory holds at a scenario's peak (at
    least 1). (jobs, why)."""
    free_cores = max(0.0, min(cores, machine_cores - load))
    by_cores = max(2, math.floor(free_cores / share + 1e-9))
    by_memory = max(1, free_memory // peak)
    jobs = min(by_cores, by_memory)
    limit = "cores" if by_cores <= by_memory else "memory"
    return jobs, (f"{jobs} at once, by the {limit}: {machine_cores} cores"
                  + (f" ({cores} of them for this run)" if cores < machine_cores else "")
                  + f" less a load of {load:.1f} leave {free_cores:.1f} free, at {share:.2f} of a core a scenario"
                  f" room for {by_cores} (at least 2); {free_memory / (1 << 30):.1f} GB free"
                  f" at {peak / (1 << 20):.0f} MB a scenario leave room for {by_memory}")


def low_priority_running(pids=None):
    """Threads running now at a low priority (nice 10 or more), of the given processes or of all: a build
    beside the run at a low priority counts in the load average but yields its cores to the scenarios."""
    n = 0
    for pid in os.listdir("/proc") if pids is None else map(str, pids):
        if not pid.isdigit():
            continue
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/stat", encoding="ascii", errors="replace") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if fields[0] == "R" and int(fields[16]) >= 10:
                    n += 1
        except (OSError, ValueError, IndexError):
            continue
    return n


def machine_room():
    """(cores this run may use, the machine's cores, the 1-minute load average less what runs at a low
    priority, free memory in bytes)."""
    machine_cores = os.cpu_count() or 1
    cores = len(os.sched_getaffinity(0))
    try:  # a container's CPU quota: "max 100000" or "200000 100000"
        with open("/sys/fs/cgroup/cpu.max", encoding="ascii") as f:
            quota, period = f.read().split()
        if quota != "max":
            cores = min(cores, max(1, math.ceil(int(quota) / int(period))))
    except (OSError, ValueError):
        pass
    free = 0
    with open("/proc/meminfo", encoding="ascii") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                free = int(line.split()[1]) * 1024
    try:  # a container's memory limit
        with open("/sys/fs/cgroup/memory.max", encoding="ascii") as f:
            limit = f.read().strip()
        with open("/sys/fs/cgroup/memory.current", encoding="ascii") as f:
            used = int(f.read())
        if limit != "max":
            free = min(free, max(0, int(limit) - used))
    except (OSError, ValueError):
        pass
    return cores, machine_cores, max(0.0, os.getloadavg()[0] - low_priority_running()), free


def measured(out, name, kind):
    """What an earlier run measured of each scenario and kept in out/name, {} when nothing was."""
    try:
        with open(os.path.join(out, name), encoding="utf-8") as f:
            return {k: kind(v) for k, v in json.load(f).items()}
    except (OSError, ValueError, AttributeError):
        return {}


def measured_peaks(out):
    return measured(out, "peak-memory.json", int)


def measured_shares(out):
    return measured(out, "cpu-share.json", float)


def default_jobs(names, out):
    """How many at once by the room the machine has now, and why; the largest peak an earlier run
    measured on these scenarios stands for each, and their mean share of a core (those not measured at
    the default share) for the set, which shares the cores as a mix."""
    peaks, shares = measured_peaks(out), measured_shares(out)
    known = [peaks[n] for n in names if peaks.get(n)]
    peak = max(known) if known else PEAK_MEMORY
    share = sum(shares.get(n, CPU_SHARE) for n in names) / len(names) if names else CPU_SHARE
    share = min(1.0, max(0.1, share))
    jobs, why = choose_jobs(*machine_room(), peak, share)
    return jobs, why + (" (measured)" if known else " (not measured yet)")


def run_side_by_side(names, args):
    if args.jobs:
        jobs, why = args.jobs, f"{args.jobs} at once, as ACCEPTANCE_JOBS or --jobs says"
    else:
        jobs, why = default_jobs(names, args.out)
    numbers = [int(n) for n in os.environ.get("ACCEPTANCE_DISPLAY", "").split()] or list(range(40, 100))
    if jobs > len(numbers):
        jobs, why = len(numbers), why + f"; {len(numbers)} display numbers"
    jobs = max(1, min(jobs, len(names)))
    procs, displays = Processes(), Displays(numbers)
    results = {}
    printing = threading.Lock()
    ended = [time.monotonic()]  # when a scenario last ended
    # The scenarios that must run alone come first, one by one; the others then share the machine.
    waves = [[n] for n in names if n in ALONE] + [[n for n in names if n not in ALONE]]

    def worker(queue, lock):
        while True:
            with lock:
                if not queue or procs.stopping:
                    return
                name = queue.pop(0)
            outcome, seconds, text, display, peak, again = run_on_own_display(name, args, procs, displays)
            with printing:
                if procs.stopping:
                    text += "" if f"  {name}: stopped" in text else f"  {name}: stopped\n"
                else:
                    results[name] = (outcome, seconds, display, text, peak, again)
                ended[0] = time.monotonic()
                print(text, end="", flush=True)

    print(f"acceptance: {len(names)} scenarios, {why}; each on an X server of its own", flush=True)
    t0 = time.monotonic()
    interrupted = False
    # A scenario that declares a longer limit than the common one may itself run longer than STUCK.
    stuck = max([STUCK] + [2 * (scenario_limit(n) + RUNNER_GRACE) for n in names])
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
                    if time.monotonic() - ended[0] > stuck:
                        print(f"acceptance: no scenario ended in {stuck} s: the harness is stuck", flush=True)
                        raise Interrupted()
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

    failed = [n for n in names if n in results and results[n][0] == FAILED]
    not_run = [n for n in names if n in results and results[n][0] == HARNESS]
    passed = [n for n in names if n in results and results[n][0] == PASSED]
    again = [n for n in names if n in results and results[n][5]]
    words = {PASSED: "passed", FAILED: "FAILED", HARNESS: "NOT RUN"}
    print("acceptance: times")
    for n in names:
        if n in results:
            outcome, seconds, display, _, _, harness = results[n]
            print(f"    {n:<28} {seconds:6.1f} s  {words[outcome]}  on {display}"
                  + (f"  (run again: {harness})" if harness else ""))
    # Repeated last: a log that keeps only its end still says why.
    for n in failed + not_run:
        lines = results[n][3].rstrip("\n").splitlines()
        mark = f"  {n}: FAILED" if n in failed else f"  {n}: not the program's failure"  # the first of two
        end = next((i for i, line in enumerate(lines) if mark in line), max(0, len(lines) - 12))
        print(f"acceptance: why {n} {'failed' if n in failed else 'was not run'}")
        for line in lines[end:]:
            print("  " + line)
    peaks, shares = measured_peaks(args.out), measured_shares(args.out)
    peaks.update({n: r[4] for n, r in results.items() if r[4]})
    for n in results:
        try:
            with open(os.path.join(args.out, n, "cpu-share"), encoding="ascii") as f:
                shares[n] = float(f.read())
        except (OSError, ValueError):
            pass
    try:
        with open(os.path.join(args.out, "peak-memory.json"), "w", encoding="utf-8") as f:
            json.dump(peaks, f, indent=0, sort_keys=True)
        with open(os.path.join(args.out, "cpu-share.json"), "w", encoding="utf-8") as f:
            json.dump(shares, f, indent=0, sort_keys=True)
    except OSError:
        pass
    total = sum(r[1] for r in results.values())
    top = max((r[4] for r in results.values()), default=0)
    print(f"acceptance: wall time {wall:.1f} s ({jobs} at once; the scenarios' times add up to {total:.1f} s;"
          f" a scenario's peak memory up to {top / (1 << 20):.0f} MB)")
    print(f"acceptance: {len(passed)} passed, {len(failed)} failed" + (f" ({', '.join(failed)})" if failed else "")
          + (f", {len(not_run)} not run for the harness's own failures ({', '.join(not_run)})" if not_run else "")
          + (f", {len(names) - len(results)} stopped or not run" if len(results) < len(names) else "")
          + (f"; run again after the harness's own failure: {', '.join(again)}" if again else ""), flush=True)
    if interrupted:
        return 130
    return 1 if failed or not_run or len(results) < len(names) else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--out", required=True)
    # 0: as many as the machine has room for when the run starts
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("ACCEPTANCE_JOBS") or 0))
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
