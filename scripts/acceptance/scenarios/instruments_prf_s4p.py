"""Instruments that send a profile file or answer in framed blocks: the Form ZolyVelk+ and the
Perthometer S4P, each simulated on a pseudo-terminal."""

import os
import re
import signal
import subprocess
import time

from harness import IDS, StepFailed  # noqa: F401
from .steps import *  # noqa: F401,F403
from .instruments import _set_registry_value, open_measurement_dialog, select_instrument


def _start_sim(s, args, port):
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    if not os.path.exists(sim_program):
        raise StepFailed(f"no simulator at {sim_program}")
    sim = subprocess.Popen([sim_program] + args, stdout=subprocess.PIPE, text=True)
    device = sim.stdout.readline().strip()
    if not device:
        sim.terminate()
        raise StepFailed(f"the simulator {args[0]} printed no device")
    s.env[f"QUORLANDS_COM{port}"] = device
    return sim


def _prf_points(path):
    """The heights of a text profile file: the lines between its second and third "EOR"."""
    with open(path, encoding="latin-1") as f:
        lines = [x.strip() for x in f.read().splitlines()]
    eors = [i for i, x in enumerate(lines) if x.upper() == "EOR"]
    if len(eors) < 3:
        raise StepFailed(f"{path} is no text profile file ({len(eors)} EOR lines)")
    return eors[2] - eors[1] - 1


def _current_points(s):
    """The point count of the current studiable as the status bar shows it ("Profile (360)"), or None."""
    panes = status_panes(s.listing())
    m = re.search(r"\((\d+)\)\s*$", panes[1]) if panes and len(panes) > 1 else None
    return int(m.group(1)) if m else None


def instrument_prf_s4p(s):
    """A profile saved by the program as a text profile file ("Save the Studiable...") and sent by a
    simulated Form ZolyVelk+ (QUORLANDS_COM1) after "Wait for a profile...": drawn, validated, a bank
    row of as many points as the file; then a simulated Perthometer S4P (QUORLANDS_COM2): a speed,
    Start, the profile drawn and validated."""
    sent = os.path.join(s.folders["docs"], "sent.prf")
    source = os.path.join(s.folders["docs"], "track.sdf")
    write_surface(source, nx=360, ny=1, height=lambda i, j: ((i * 7) % 23) * 0.05)
    _set_registry_value(s, "Settings\\FileFilters", '"bOrvaneTessick"=dword:00000001')
    _set_registry_value(s, "Profilers\\Form ZolyVelk+", '"ComPort"=dword:00000000')
    _set_registry_value(s, "Profilers\\Phertometer S4P", '"ComPort"=dword:00000001')
    sims = []
    with step(s, "the simulated Form ZolyVelk+ and Perthometer S4P serve pseudo-terminals"):
        sims.append(_start_sim(s, ["zolyvelkplus", "--send", sent, "--chunk", "512", "--pause", "20"], 1))
        sims.append(_start_sim(s, ["s4p", "--points", "1200", "--block", "400"], 2))
    try:
        start_to_main(s)
        open_studiable_file(s, "track", source)
        with step(s, "Save the Studiable... as a text profile file"):
            through_file_dialog(s, lambda: s.choose("File", "ID_SAVE_STUDIABLE"), "PRF - Orvane Tessick Oxtel Profiles",
                                sent, "save-prf")
            s.wait("the profile file", lambda l: os.path.exists(sent) and os.path.getsize(sent) > 0, timeout=10)
            time.sleep(0.5)
            points = _prf_points(sent)
            s.check(points == 360, f"the saved file holds {points} points, the profile 360")
            rows_before = len(bank_rows(s))
        with step(s, "Form ZolyVelk+ selected, F9: the start button greyed"):
            select_instrument(s, "Form ZolyVelk+")
            d = open_measurement_dialog(s)
            start = dialog_control(s, d, "IDC_MEAS_START", enabled=False)
            s.check(not start.get("enabled", 1), "the start button is enabled for the Form ZolyVelk+")
            dialog_control(s, d, "IDC_MEAS_WAIT")
            s.shot("zolyvelk-idle")
        with step(s, "Wait for a profile..., the instrument sends: the profile drawn"):
            s.click(dialog_control(s, d, "IDC_MEAS_WAIT"))
            time.sleep(1.0)
            sims[0].send_signal(signal.SIGUSR1)
            dialog_control(s, d, "IDOK", timeout=30)
            time.sleep(0.5)
            s.shot("zolyvelk-profile")
        with step(s, "validated: a bank row of as many points as the file sent"):
            close_dialog(s, d)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) > rows_before, timeout=15)
            s.wait(f"the new profile current, of {points} points", lambda l: _current_points(s) == points, timeout=10)
            s.shot("zolyvelk-bank")
            rows_before = len(bank_rows(s))
        with step(s, "Perthometer S4P selected, F9: only the speed can be chosen"):
            select_instrument(s, "Perthometer S4P")
            d = open_measurement_dialog(s)
            speed = dialog_control(s, d, "IDC_MEAS_SPEED")
            for fixed in ("IDC_MEAS_PARITY", "IDC_MEAS_DATA_BITS", "IDC_MEAS_STOP_BITS"):
                c = dialog_control(s, d, fixed, enabled=False)
                s.check(not c.get("enabled", 1), f"{fixed} is enabled for the Perthometer S4P")
            s.shot("s4p-idle")
        with step(s, "a speed chosen, Start: the profile drawn"):
            s.click(speed)
            time.sleep(0.5)
            s.shot("s4p-speeds")
            s.key("Up")
            s.key("Return")
            time.sleep(0.3)
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            time.sleep(0.5)
            s.shot("s4p-running")
            dialog_control(s, d, "IDOK", timeout=40)
            time.sleep(0.5)
            s.shot("s4p-profile")
        with step(s, "validated: the profile file and its bank row"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) > rows_before, timeout=15)
            s.wait("the new profile current, of 1200 points", lambda l: _current_points(s) == 1200, timeout=10)
            s.shot("s4p-bank")
    finally:
        for sim in sims:
            sim.terminate()
            sim.wait(timeout=10)
