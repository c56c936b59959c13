"""Measuring instruments: profiles measured on a simulated instrument and brought into the document."""

import os
import subprocess
import time

from harness import IDS, StepFailed
from .steps import *  # noqa: F401,F403

# The bank row of the measured profile comes from the queued script's LOAD_STUDIABLE, which the
# command interpreter runs once its keywords are in.
SCRIPT_LOADS_STUDIABLES = True


def measurement_submenu(s):
    """Bank > Measurement opened, with its items."""
    s.open_menu("Bank")
    s.click(s.wait("the Measurement submenu's item", lambda l: l.item(regex="^Measurement$")))
    return s.wait("the Measurement submenu", lambda l: l.item(id=IDS["ID_MEASURE"]))


def close_menus(s):
    s.key("Escape", "Escape", "Escape")
    s.wait_gone("the menus", lambda l: l.popups(), timeout=5)


def instrument_morvatic(s):
    """A Morvatic 3+ simulated on a pseudo-terminal (QUORLANDS_COM1): Bank > Measurement > "Select an
    Instrument..." > "Morvatic 3 +" (checked next time), F9, "Start the measurement", the profile
    drawn, "Validate and close the dialogue": the ".pro" file (and its bank row); Calibrate greyed for
    this instrument."""
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    with step(s, "the simulated Morvatic 3+ serves a pseudo-terminal"):
        if not os.path.exists(sim_program):
            raise StepFailed(f"no simulator at {sim_program}")
        sim = subprocess.Popen([sim_program, "morvatic3plus", "--points", "600", "--density", "2"],
                               stdout=subprocess.PIPE, text=True)
        device = sim.stdout.readline().strip()
        if not device:
            raise StepFailed("the simulator printed no device")
        s.env["QUORLANDS_COM1"] = device
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Morvatic 3 +"):
            s.activate(s.listing().window(regex=MAIN))
            measurement_submenu(s)
            s.shot("menu-measurement")
            s.click(s.wait("the instrument submenu's item", lambda l: l.item(regex="^Select an Instrument")))
            item = s.wait("the item Morvatic 3 +", lambda l: l.item(text="Morvatic 3 +"))
            s.shot("menu-select-instrument")
            s.click(item)
            s.wait("menus to close", lambda l: not l.popups(), timeout=5)
        with step(s, "the instrument submenu checks Morvatic 3 +; Calibrate is greyed for it"):
            measurement_submenu(s)
            calibrate = s.wait("the item Calibrate", lambda l: l.item(id=IDS["ID_CALIBRATE"]))
            measure = s.wait("the item Make a Measurement", lambda l: l.item(id=IDS["ID_MEASURE"]))
            s.click(s.wait("the instrument submenu's item", lambda l: l.item(regex="^Select an Instrument")))
            item = s.wait("the item Morvatic 3 +", lambda l: l.item(text="Morvatic 3 +"))
            s.shot("menu-instrument-checked")
            close_menus(s)
            s.check(item["checked"], "Morvatic 3 + is not checked")
            s.check(measure["enabled"], "Make a Measurement is greyed")
            s.check(not calibrate["enabled"], "Calibrate is enabled for the Morvatic 3+")
        with step(s, "F9 opens the measurement dialog"):
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            s.key("F9")
            d = dialog_titled(s, before, "Measurement of a profile")
            s.activate(d)
            dialog_control(s, d, "IDC_MEAS_START")
            s.shot("measurement-idle")
        with step(s, "Start the measurement: the profile is drawn and can be validated"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            time.sleep(0.3)
            s.shot("measurement-running")
            dialog_control(s, d, "IDOK", timeout=30)
            s.shot("measurement-profile")
        with step(s, "Validate and close the dialogue: the profile file"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            if SCRIPT_LOADS_STUDIABLES:
                s.wait("the profile's bank row", lambda l: bank_rows(s), timeout=10)
            s.shot("after-measurement")
    finally:
        sim.terminate()
        sim.wait(timeout=10)
