#!/usr/bin/env python3
"""The acceptance harness's own logic, on scenarios of its own that start no program: how many run at
once on the machine found, and the harness's own failures told apart from a scenario's. An X server or
window manager that cannot start, or a screenshot tool that does not answer, is faked by a tool of the
same name put first on PATH (the harness's tools only: these scenarios run no program); it misbehaves
the first time and hands over to the real tool after."""
import json
import importlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "run.py")

SCENARIOS = '''
import os

from harness import StepFailed


def shows(s):
    """Takes a picture of its screen."""
    s.step_name = "the screen"
    if not os.path.getsize(s.shot("screen")):
        raise StepFailed("the picture is empty")


def fails(s):
    """A step of the program that fails."""
    s.step_name = "a step"
    raise StepFailed("step 'a step': waited 10 s for window 'X'")


SCENARIOS = [("shows", shows), ("fails", fails)]
ALONE = set()
'''

# A tool that misbehaves on its first FIRST calls, then runs the real one.
FAKE = '''#!/bin/sh
count="$0.count"
n=$(cat "$count" 2>/dev/null || echo 0)
echo $((n + 1)) > "$count"
if [ "$n" -lt {first} ]; then
{misbehave}
fi
exec {real} "$@"
'''

BEHAVIOURS = {
    "exits": 'echo "cannot open the screen" >&2; exit 1',
    "stalls": "exec sleep 120",
    # What Xvfb says when another server took its number between the look and the start.
    "taken": 'echo "(EE) Cannot establish any listening sockets - Make sure an X server isn\'t already running(EE)" >&2;'
             " exit 1",
}


def real(tool):
    path = shutil.which(tool)
    if not path:
        raise unittest.SkipTest(f"{tool} is not installed")
    return path


class Harness(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "openbox", "import", "xprop"):
            real(tool)
        self.root = tempfile.mkdtemp(prefix="acceptance-harness-")
        self.addCleanup(shutil.rmtree, self.root, True)
        package = os.path.join(self.root, "harness_scenarios")
        os.makedirs(package)
        with open(os.path.join(package, "__init__.py"), "w", encoding="utf-8") as f:
            f.write(SCENARIOS)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.out = os.path.join(self.root, "out")
        self.env = dict(os.environ, ACCEPTANCE_SCENARIOS=package,
                        PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        self.env.pop("ACCEPTANCE_JOBS", None)

    def fake(self, tool, behaviour, first=1):
        path = os.path.join(self.bin, tool)
        with open(path, "w", encoding="utf-8") as f:
            f.write(FAKE.format(first=first, misbehave=BEHAVIOURS[behaviour], real=real(tool)))
        os.chmod(path, 0o755)

    def calls(self, tool):
        with open(os.path.join(self.bin, tool + ".count"), encoding="ascii") as f:
            return int(f.read())

    def run_scenarios(self, *names, jobs=None):
        env = dict(self.env, **({"ACCEPTANCE_JOBS": str(jobs)} if jobs else {}))
        r = subprocess.run([sys.executable, RUN, "--program", "/nonexistent/program", "--out", self.out, *names],
                           env=env, capture_output=True, text=True, timeout=240)
        return r.returncode, r.stdout + r.stderr

    def test_the_harness_failing_once_runs_the_scenario_again_on_a_fresh_display(self):
        cases = [  # tool, how it fails the first time, the reason the log gives, whether the scenario had begun
            ("Xvfb", "exits", r"Xvfb :\d+ ended \(code 1\) as it started: cannot open the screen", False),
            ("openbox", "exits", r"openbox ended \(code 1\) as it started: cannot open the screen", False),
            ("import", "stalls", r"the screenshot tool \(import\) did not answer in 15 s \(at step 'the screen'\)", True),
        ]
        for tool, behaviour, reason, begun in cases:
            with self.subTest(tool=tool):
                for f in os.listdir(self.bin):
                    os.remove(os.path.join(self.bin, f))
                self.fake(tool, behaviour)
                rc, log = self.run_scenarios("shows")
                self.assertEqual(rc, 0, log)
                first = re.search(r"shows: not the program's failure on :(\d+): " + reason
                                  + r"; run again on a fresh X server", log)
                self.assertIsNotNone(first, log)
                self.assertIn("acceptance: 1 passed, 0 failed; run again after the harness's own failure: shows", log)
                self.assertGreaterEqual(self.calls(tool), 2)
                # The second X server is another one than the first, on another display.
                second = re.search(r"shows\s+[\d.]+ s  passed  on :(\d+)  \(run again: ", log)
                self.assertIsNotNone(second, log)
                self.assertNotEqual(first.group(1), second.group(1), log)
                # What the first attempt left is kept beside the second's.
                self.assertEqual(os.path.isdir(os.path.join(self.out, "shows-first-attempt")), begun, log)
                shutil.rmtree(self.out, ignore_errors=True)

    def test_a_display_taken_meanwhile_is_no_failure_the_next_number_is_tried(self):
        self.fake("Xvfb", "taken")
        rc, log = self.run_scenarios("shows")
        self.assertEqual(rc, 0, log)
        self.assertNotIn("not the program's failure", log)
        self.assertEqual(self.calls("Xvfb"), 2, log)

    def test_the_harness_failing_twice_is_reported_as_not_run_never_as_failed(self):
        self.fake("openbox", "exits", first=2)
        rc, log = self.run_scenarios("shows")
        self.assertNotEqual(rc, 0, log)
        self.assertIn("shows: NOT RUN: the harness failed again: openbox ended (code 1)", log)
        self.assertIn("acceptance: 0 passed, 0 failed, 1 not run for the harness's own failures (shows)", log)
        self.assertIn("acceptance: why shows was not run", log)

    def test_a_step_of_the_program_fails_as_it_did_and_is_not_run_again(self):
        rc, log = self.run_scenarios("fails", "shows", jobs=2)
        self.assertNotEqual(rc, 0, log)
        self.assertIn("fails: FAILED at step 'a step': waited 10 s for window 'X'", log)
        self.assertNotIn("run again", log)
        self.assertIn("acceptance: 1 passed, 1 failed (fails)", log)

    def test_how_many_at_once_is_said_with_why(self):
        rc, log = self.run_scenarios("shows", jobs=1)
        self.assertEqual(rc, 0, log)
        self.assertIn("acceptance: 1 scenarios, 1 at once, as ACCEPTANCE_JOBS or --jobs says", log)
        # Unset, the machine decides; the run before measured the scenario's peak memory.
        rc, log = self.run_scenarios("shows", "fails")
        self.assertRegex(log, r"acceptance: 2 scenarios, \d+ at once, by the (cores|memory): \d+ cores.* less a load of "
                              r"[\d.]+ leave [\d.]+ free, at [\d.]+ of a core a scenario room for \d+ \(at least 2\); "
                              r"[\d.]+ GB free at \d+ MB a scenario leave room for \d+ \(measured\)")
        # The share of a core of a scenario that passed is kept for the next run; a failed one's is not.
        with open(os.path.join(self.out, "cpu-share.json"), encoding="utf-8") as f:
            shares = json.load(f)
        self.assertIn("shows", shares)
        self.assertNotIn("fails", shares)
        self.assertTrue(0 < shares["shows"] < 16, shares)
        self.assertRegex(log, r"2 at once; ")  # no more at once than there are scenarios


def Comm(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="ascii") as f:
            return f.read().strip()
    except OSError:
        return ""


class Choice(unittest.TestCase):
    def test_jobs_from_the_free_cores_and_free_memory(self):
        os.environ.pop("ACCEPTANCE_SCENARIOS", None)
        sys.path.insert(0, HERE)
        run = importlib.import_module("run")
        mb, gb = 1 << 20, 1 << 30
        cases = [  # cores for the run, machine's cores, load, free memory, peak, share of a core: jobs, what limits
            (15, 15, 3.8, 20 * gb, 600 * mb, 1.0, 11, "cores"),  # 15 - 3.8 = 11.2
            (15, 15, 3.8, 20 * gb, 600 * mb, 0.5, 22, "cores"),  # 11.2 cores at half a core a scenario
            (15, 15, 13.5, 20 * gb, 600 * mb, 0.5, 3, "cores"),  # 1.5 left
            (15, 15, 14.5, 20 * gb, 600 * mb, 0.5, 2, "cores"),  # 0.5 left: at least 2
            (15, 15, 40.0, 20 * gb, 600 * mb, 0.5, 2, "cores"),  # a load above the cores
            (2, 15, 3.0, 20 * gb, 600 * mb, 0.5, 4, "cores"),  # two cores of an idle machine
            (2, 2, 0.1, 20 * gb, 600 * mb, 0.5, 3, "cores"),  # a quiet two-core machine: 1.9 free
            (2, 2, 0.0, 20 * gb, 600 * mb, 0.5, 4, "cores"),
            (2, 2, 1.9, 20 * gb, 600 * mb, 0.5, 2, "cores"),  # a busy one
            (8, 15, 1.0, 20 * gb, 600 * mb, 1.0, 8, "cores"),  # more cores free than this run may use
            (15, 15, 0.0, 2 * gb, 600 * mb, 0.5, 3, "memory"),  # 2048 / 600 = 3.4
            (15, 15, 0.0, 100 * mb, 600 * mb, 0.5, 1, "memory"),  # not even one: one at a time
        ]
        for cores, machine, load, free, peak, share, jobs, limit in cases:
            with self.subTest(cores=cores, load=load, free=free, share=share):
                got, why = run.choose_jobs(cores, machine, load, free, peak, share)
                self.assertEqual(got, jobs, why)
                self.assertTrue(why.startswith(f"{jobs} at once, by the {limit}: {machine} cores"), why)
        cores, machine, load, free = run.machine_room()
        self.assertTrue(1 <= cores <= machine and load >= 0 and free > 0, (cores, machine, load, free))

    def test_a_program_that_stops_looking_is_reported_with_where_its_threads_wait(self):
        sys.path.insert(0, HERE)
        harness = importlib.import_module("harness")
        out = tempfile.mkdtemp(prefix="acceptance-threads-")
        self.addCleanup(shutil.rmtree, out, True)
        s = harness.Session("stalled", "/bin/sleep", out, ":0")
        self.addCleanup(shutil.rmtree, s.root, True)
        with open(s.listing_path + ".beat", "w", encoding="ascii") as f:
            f.write("7")  # it looked once and never again
        s.start("30")
        self.addCleanup(lambda: (s.proc.kill(), s.proc.wait(), s.out.close()))
        with self.assertRaises(harness.StepFailed) as failed:
            s.wait("a window", lambda l: None, timeout=0.2)
        message = str(failed.exception)
        self.assertRegex(message, r"looked at its windows 0 times in \d+ s; its main thread is in state S, "
                                  r"waiting in \S+; every thread in ")
        with open(os.path.join(s.dir, "threads.txt"), encoding="utf-8") as f:
            self.assertIn(f"{s.proc.pid} 'sleep' state S", f.read())

    def test_a_build_at_a_low_priority_is_not_counted_as_load(self):
        sys.path.insert(0, HERE)
        run = importlib.import_module("run")
        # A busy loop is always running or ready to: each is counted while it lasts, at nice 19 only.
        # The priorities are set, not added to the test's own: under a niced test run "nice -n 0" is
        # still low and was counted.
        def at(n):
            return lambda: os.setpriority(os.PRIO_PROCESS, 0, n)
        normal = 0
        try:
            subprocess.run(["true"], preexec_fn=at(normal), check=True)
        except (subprocess.SubprocessError, OSError):
            normal = os.getpriority(os.PRIO_PROCESS, 0)
            if normal >= 10:
                self.skipTest(f"a run at nice {normal} may not start a loop at a normal priority")
        loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"], preexec_fn=at(n)) for n in (19, 19, normal)]
        try:
            # Counted once each runs its loop: until then it is still starting.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not all(Comm(p.pid) == "sh" for p in loops):
                time.sleep(0.05)
            low = run.low_priority_running([p.pid for p in loops])
        finally:
            for p in loops:
                p.kill()
                p.wait()
        self.assertEqual(low, 2)


if __name__ == "__main__":
    unittest.main()
