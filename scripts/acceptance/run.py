#!/usr/bin/env python3
"""Runs the acceptance scenarios against the built program on an X server that is already running
(DISPLAY) with a window manager. Prints each scenario's steps, a failed step's reason and screenshot,
and a closing "N passed, N failed" line; exits non-zero when a scenario failed.

    run.py --program build/bin/quorlands --out build/acceptance [scenario ...]
"""

import argparse
import os
import signal
import sys
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Session, StepFailed  # noqa: E402
from scenarios import SCENARIOS  # noqa: E402

SCENARIO_LIMIT = 90  # seconds; each wait inside has its own, shorter limit


def on_alarm(signum, frame):
    raise StepFailed(f"the scenario ran longer than {SCENARIO_LIMIT} s")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    args = ap.parse_args()
    display = os.environ.get("DISPLAY")
    if not display:
        print("acceptance: no DISPLAY", file=sys.stderr)
        return 2
    program = os.path.abspath(args.program)
    chosen = [(n, f) for n, f in SCENARIOS if not args.names or n in args.names]
    unknown = set(args.names) - {n for n, _ in SCENARIOS}
    if unknown:
        print(f"acceptance: no scenario {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    signal.signal(signal.SIGALRM, on_alarm)
    passed, failed = 0, []
    for name, fn in chosen:
        print(f"  {name}: {fn.__doc__.strip().splitlines()[0]}", flush=True)
        s = Session(name, program, os.path.abspath(args.out), display)
        t0 = time.monotonic()
        signal.alarm(SCENARIO_LIMIT)
        try:
            fn(s)
            signal.alarm(0)
            if s.faults:
                failed.append(name)
                print(f"  {name}: FAILED\n" + "".join(f"    {f}\n" for f in s.faults), end="", flush=True)
            else:
                passed += 1
                print(f"  {name}: passed ({time.monotonic() - t0:.1f} s)", flush=True)
        except Exception as e:  # a failed step, or a fault of the harness itself: both fail the scenario
            signal.alarm(0)
            shot = s.shot("FAILED")
            reason = str(e) if isinstance(e, StepFailed) else traceback.format_exc()
            failed.append(name)
            for f in s.faults:
                print(f"    {f}")
            print(f"  {name}: FAILED at {reason}\n    screenshot: {shot}\n    program output: {s.dir}", flush=True)
        finally:
            signal.alarm(0)
            s.stop()
    print(f"acceptance: {passed} passed, {len(failed)} failed" + (f" ({', '.join(failed)})" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
