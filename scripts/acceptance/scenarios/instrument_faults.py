"""Instruments whose simulator misbehaves: each run ends without a profile and says so."""

import os
import signal
import subprocess
import time

from harness import IDS, StepFailed  # noqa: F401
from .steps import *  # noqa: F401,F403
from .instruments import (_set_registry_value, open_calibration_with_new_password, open_kv7_stored_profiles,
                          open_measurement_dialog, select_instrument, start_simulator)


def _start_quantrel(s, sims, what, fault):
    """The Quantrel controller's simulator on a loopback port the program is told of, with a fault."""
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    with step(s, f"the simulated Quantrel controller listens on a loopback port, {what}"):
        quantrel = subprocess.Popen([sim_program, "quantrel", "--speedup", "20", "--fault", fault],
                                    stdout=subprocess.PIPE, text=True)
        sims.append(quantrel)
        port = quantrel.stdout.readline().strip()
        if not port.isdigit():
            raise StepFailed("the simulator printed no port")
        s.env["QUORLANDS_QUANTREL"] = port


def _text(s, d, name):
    w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
    hits = find(w, id=IDS[name]) if w else []
    return plain(hits[0].get("text", "")) if hits else ""


def _no_profile(s, d, what):
    ok = dialog_control(s, d, "IDOK", enabled=False)
    s.check(not ok.get("enabled", 1), f"the {what} offers a profile to validate")


def _measurement_failed_box(s, before):
    """The box "An error occurred during the measurement", answered OK."""
    def box(l):
        return next((w for w in l.windows() if w["xid"] not in before and
                     find(w, regex="^An error occurred during the measurement")), None)
    b = s.wait("the box An error occurred during the measurement", box, timeout=60)
    s.shot("kv6-noise-box")
    s.click(find(b, text="OK")[0])
    s.wait_gone("the box", lambda l: any(w["xid"] == b["xid"] for w in l.windows()), timeout=10)


def instrument_faults(s):
    """One faulty run of each instrument not run with a fault elsewhere, each on its simulator: a
    Korvane KV-6 that answers "VER?" with 300 bytes of noise (Start: the box "An error occurred during
    the measurement", no profile); a Morvatic 25 whose block gives a density of 0 (the same words in
    the status line); a gauge stage that never answers, for the ZolyVelk 10, ZolyVelk 10 + ZolyData,
    ZolyStep and Morvatic 3P (only the ZolyStep offers "Automatic reverse"; Start: "Time-out reached
    with 0 bytes received and no complete answer!" in the status line, at the scan's own bound); a
    Form ZolyVelk+ that sends a file no reader takes (the failure in the status line); and a Quantrel 3000 whose controller cuts
    its answer with the trace (the measurement fails, no profile). Each dialog is cancelled."""
    sims = []
    junk = os.path.join(s.folders["tmp"], "junk.prf")
    with open(junk, "w") as f:
        f.write("1 2\r\nnot a profile at all\r\n")
    sims.append(start_simulator(s, "KV-6", 1, "kv6", "--firmware", "1.04", "--fault", "noise@VER?"))
    sims.append(start_simulator(s, "Morvatic 25", 2, "morvatic25", "--points", "300", "--density", "0"))
    sims.append(start_simulator(s, "gauge stage", 3, "gauge", "--fault", "silence"))
    sims.append(start_simulator(s, "Form ZolyVelk+", 4, "zolyvelkplus", "--send", junk))
    _start_quantrel(s, sims, "cutting the trace's answer", "cut@12")
    try:
        # Each instrument on its own simulator's port.
        for section, com in (("Korvane KV-6", 0), ("Morvatic 25", 1), ("Zolyvelk 10", 2),
                             ("Zolyvelk 10 with ZolyData", 2), ("ZolyStep", 2), ("Morvatic 3P", 2),
                             ("Form ZolyVelk+", 3)):
            _set_registry_value(s, f"Profilers\\{section}", f'"ComPort"=dword:{com:08x}')
        start_to_main(s)
        with step(s, "Korvane KV6, F9, Start: noise for a version gives the failure box and no profile"):
            select_instrument(s, "Korvane KV6")
            d = open_measurement_dialog(s)
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            _measurement_failed_box(s, before)
            _no_profile(s, d, "KV-6 dialog")
            s.shot("kv6-noise")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Morvatic 25, F9, Start: a block of density 0 is no profile, and the status says so"):
            select_instrument(s, "Morvatic 25")
            d = open_measurement_dialog(s)
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the failure in the status line", lambda l: _text(s, d, "IDC_MEAS_STATUS").startswith(
                "An error occurred during the measurement"), timeout=30)
            s.shot("morvatic25-density0")
            _no_profile(s, d, "Morvatic 25 dialog")
            close_dialog(s, d, "IDCANCEL")
        for name in ("ZolyVelk 10", "ZolyVelk 10 + ZolyData", "ZolyStep", "Morvatic 3P"):
            with step(s, f"{name}, F9, Start on a silent stage: the time-out, no profile"):
                select_instrument(s, name)
                d = open_measurement_dialog(s)
                dialog_control(s, d, "IDC_MEAS_START")
                w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
                # Only the ZolyStep returns its gauge after a scan.
                offered = bool(find(w, id=IDS["IDC_T2_AUTO_REVERSE"])) if w else False
                s.check(offered == (name == "ZolyStep"), f"Automatic reverse offered: {offered}")
                if name == "ZolyStep":
                    # A silent scan ends at its own bound, twice its travel and 3 s: at the ZolyStep's
                    # 0.025 mm/s a short length keeps that within the step.
                    type_into(s, d, dialog_control(s, d, "IDC_T2_LENGTH"), "0.1")
                s.click(dialog_control(s, d, "IDC_MEAS_START"))
                time.sleep(0.5)
                s.wait("the time-out in the status line", lambda l: _text(s, d, "IDC_T2_STATUS") ==
                       "Time-out reached with 0 bytes received and no complete answer!", timeout=30)
                s.shot("silent-" + name.replace(" ", "").replace("+", "-").lower())
                _no_profile(s, d, f"{name} dialog")
                close_dialog(s, d, "IDCANCEL")
        with step(s, "Form ZolyVelk+, F9, Wait for a profile..., a file no reader takes: the failure, no profile"):
            select_instrument(s, "Form ZolyVelk+")
            d = open_measurement_dialog(s)
            s.click(dialog_control(s, d, "IDC_MEAS_WAIT"))
            time.sleep(1.0)
            sims[3].send_signal(signal.SIGUSR1)
            s.wait("the failure in the status line", lambda l: _text(s, d, "IDC_MEAS_STATUS").startswith(
                "An error occurred during the measurement"), timeout=30)
            s.shot("zolyvelkplus-junk")
            _no_profile(s, d, "Form ZolyVelk+ dialog")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Quantrel 3000, F9, Start: the trace's answer cut, the measurement fails without a profile"):
            select_instrument(s, "Quantrel 3000")
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_QM_GOTO")
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the controller's error in the status line", lambda l: "error" in _text(s, d, "IDC_QM_STATUS"),
                   timeout=60)
            s.wait("the measurement over", lambda l: dialog_control(s, d, "IDC_QM_GOTO", enabled=False)
                   .get("enabled", 0), timeout=60)
            s.shot("quantrel-cut")
            _no_profile(s, d, "Quantrel dialog")
            close_dialog(s, d, "IDCANCEL")
    finally:
        for sim in sims:
            sim.terminate()
            sim.wait(timeout=10)


def _failure_box_then_status(s, d, before, status, shot):
    """The box "An error occurred during the measurement" answered OK, then the reason in the status
    line, and nothing to validate."""
    _measurement_failed_box(s, before)
    s.wait(f"the status line saying {status}", lambda l: _text(s, d, "IDC_MEAS_STATUS").startswith(status), timeout=30)
    s.shot(shot)
    _no_profile(s, d, "dialog")


def instrument_stale_and_forged(s):
    """Runs whose data would be stale, stretched or forged end with no profile and say why: a Galvor
    G2400 whose second download is answered "Error [3]" (the first download's series does not come
    back: "The instrument answered with error code 3!"); a Korvane KV-6 whose dump stops at half
    ("Time-out reached with ... bytes received"); a Korvane KV-7 that answers the data request with a
    run of 'A' ("Malformed answer from the instrument at step ..."). Validate is greyed each time."""
    sims = [start_simulator(s, "G2400", 1, "g2400", "--profiles", "2", "--points", "300", "--fault", "error@SMBD",
                            "--error", "3", "--fault-from", "2"),
            start_simulator(s, "KV-6", 2, "kv6", "--firmware", "1.06", "--points", "3000", "--fault", "cut@DMP?"),
            start_simulator(s, "KV-7", 3, "kv7", "--points", "1000", "--fault", "flood@<", "--flood-fill", "65")]
    try:
        for section, com in (("Galvor G2400", 0), ("Korvane KV-6", 1), ("Korvane KV-7", 2)):
            _set_registry_value(s, f"Profilers\\{section}", f'"ComPort"=dword:{com:08x}')
        _set_registry_value(s, "Profilers\\Korvane KV-7", '"Stylus"=dword:00000001')
        start_to_main(s)
        with step(s, "Galvor Tester G2400, F9, Download profiles...: the stored series"):
            select_instrument(s, "Galvor Tester G2400")
            d = open_measurement_dialog(s)
            s.click(dialog_control(s, d, "IDC_MEAS_DOWNLOAD"))
            dialog_control(s, d, "IDOK", timeout=40)
            s.shot("g2400-first-download")
        with step(s, "Download profiles... again, answered Error [3]: the error code said, the last series gone"):
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_DOWNLOAD"))
            _failure_box_then_status(s, d, before, "The instrument answered with error code 3!", "g2400-error-before-data")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Korvane KV6, F9, Start: a dump cut at half is a time-out with its bytes, no profile"):
            select_instrument(s, "Korvane KV6")
            d = open_measurement_dialog(s)
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            _failure_box_then_status(s, d, before, "Time-out reached with ", "kv6-cut-dump")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Korvane KV7, F9, Start: a run of 'A' for the data is a malformed answer, no profile"):
            select_instrument(s, "Korvane KV7")
            d = open_measurement_dialog(s)
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            _failure_box_then_status(s, d, before, "Malformed answer from the instrument at step ", "kv7-flood-of-a")
            close_dialog(s, d, "IDCANCEL")
    finally:
        for sim in sims:
            sim.terminate()
            sim.wait(timeout=10)


def instrument_floods_and_streams(s):
    """A line that keeps talking ends a run as a silent one does, and a stream left running stops the
    run: a Korvane KV-7 that acknowledges late while its gauge levels stream (Start: "The instrument
    keeps streaming its gauge levels!"); a Galvor G2400 that answers a measurement with a slow run of
    'A' (Start: "Time-out reached with ... bytes received" at the step's time-out, not the last byte's).
    Validate is greyed each time."""
    sims = [start_simulator(s, "KV-7", 3, "kv7", "--points", "1000", "--slow-ack-streaming", "2600"),
            start_simulator(s, "G2400", 1, "g2400", "--fault", "flood@POUT", "--flood-rate", "960", "--flood-fill", "65")]
    try:
        for section, com in (("Galvor G2400", 0), ("Korvane KV-7", 2)):
            _set_registry_value(s, f"Profilers\\{section}", f'"ComPort"=dword:{com:08x}')
        _set_registry_value(s, "Profilers\\Korvane KV-7", '"Stylus"=dword:00000001')
        start_to_main(s)
        with step(s, "Korvane KV7, F9, Start while the levels stream and every ACK comes late: the stream said, no run"):
            select_instrument(s, "Korvane KV7")
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_KV7_SIGNAL", enabled=False, timeout=20)
            time.sleep(1.5)
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the stream in the status line", lambda l: _text(s, d, "IDC_MEAS_STATUS") ==
                   "The instrument keeps streaming its gauge levels!", timeout=60)
            s.shot("kv7-late-ack-stream")
            _no_profile(s, d, "KV-7 dialog")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Galvor Tester G2400, F9, Start on a line that never stops: the time-out with its bytes"):
            select_instrument(s, "Galvor Tester G2400")
            d = open_measurement_dialog(s)
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))

            def box(l):
                return next((w for w in l.windows() if w["xid"] not in before and
                             find(w, regex="^An error occurred during the measurement")), None)
            b = s.wait("the box An error occurred during the measurement", box, timeout=90)
            s.click(find(b, text="OK")[0])
            s.wait_gone("the box", lambda l: any(w["xid"] == b["xid"] for w in l.windows()), timeout=10)
            s.wait("the time-out in the status line", lambda l: _text(s, d, "IDC_MEAS_STATUS").startswith(
                "Time-out reached with "), timeout=30)
            s.shot("g2400-slow-flood")
            _no_profile(s, d, "G2400 dialog")
            close_dialog(s, d, "IDCANCEL")
    finally:
        for sim in sims:
            sim.terminate()
            sim.wait(timeout=10)


def instrument_talk_without_end(s):
    """Instruments that keep talking without ending their move or trace end it on its own bound: a
    gauge stage whose scan streams values without end, for the ZolyVelk 10 (Start: "Malformed answer
    from the instrument at step 1!"), one that sends position reports in place of the scan's values,
    for the ZolyStep (Start: "Time-out reached with ... bytes received"; in its calibration dialog, which has
    no status line, the same in a box), and a Quantrel controller that
    never answers the trace (Start: the time-out, within the trace's own bound). Validate is greyed
    each time."""
    sims = [start_simulator(s, "gauge stage streaming without end", 5, "gauge", "--fault", "endless-values"),
            start_simulator(s, "gauge stage reporting in place of values", 6, "gauge", "--fault", "endless-reports",
                            "--port3", "0x20", "--port5", "0x40", "--port6", "0xFF")]
    _start_quantrel(s, sims, "silent at the trace", "silence@11")
    try:
        for section, com in (("Zolyvelk 10", 4), ("ZolyStep", 5)):
            _set_registry_value(s, f"Profilers\\{section}", f'"ComPort"=dword:{com:08x}')
        # A short trace (0.1 mm of 2001 points): its bound is mostly a quick reply's.
        _set_registry_value(s, "Profilers\\Quantrel 3000", '"PointsCount"=dword:000007d1')
        start_to_main(s)
        for name, shot, status in (("ZolyVelk 10", "zolyvelk10-endless-values", "Malformed answer from the instrument at step 1!"),
                                   ("ZolyStep", "zolystep-endless-reports", "Time-out reached with ")):
            with step(s, f"{name}, F9, Start on a stage that talks without ending the scan: {status.strip()}"):
                select_instrument(s, name)
                d = open_measurement_dialog(s)
                if name == "ZolyStep":
                    # A scan that never ends is bounded by twice its travel and 3 s: at the ZolyStep's
                    # slow speeds a short length keeps that within the step.
                    type_into(s, d, dialog_control(s, d, "IDC_T2_LENGTH"), "0.1")
                s.click(dialog_control(s, d, "IDC_MEAS_START"))
                time.sleep(0.5)
                s.wait("the reason in the status line", lambda l: _text(s, d, "IDC_T2_STATUS").startswith(status),
                       timeout=60)
                s.shot(shot)
                _no_profile(s, d, f"{name} dialog")
                close_dialog(s, d, "IDCANCEL")
        with step(s, "ZolyStep, F10, a new password, Start on the same stage: a box says the time-out, no profile"):
            d = open_calibration_with_new_password(s, "Gauge6", "ZolyStep calibration")
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_CAL_START"))

            def box(l):
                return next((w for w in l.windows() if w["xid"] not in before and
                             find(w, regex="^Time-out reached with [0-9]+ bytes received and no complete answer!")), None)
            b = s.wait("the box with the time-out", box, timeout=60)
            s.shot("zolystep-calibration-endless-reports")
            s.click(find(b, text="OK")[0])
            s.wait_gone("the box", lambda l: any(w["xid"] == b["xid"] for w in l.windows()), timeout=10)
            s.check(_text(s, d, "IDC_CAL_MEASURED") in ("0", ""), "the failed calibration scan gave a value")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Quantrel 3000, F9, Start on a controller silent at the trace: the time-out, no profile"):
            select_instrument(s, "Quantrel 3000")
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_QM_GOTO")
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the time-out in the status line", lambda l: _text(s, d, "IDC_QM_STATUS") ==
                   "Time-out reached with 0 bytes received and no complete answer!", timeout=60)
            s.wait("the measurement over", lambda l: dialog_control(s, d, "IDC_QM_GOTO", enabled=False)
                   .get("enabled", 0), timeout=30)
            s.shot("quantrel-silent-trace")
            _no_profile(s, d, "Quantrel dialog")
            close_dialog(s, d, "IDCANCEL")
    finally:
        for sim in sims:
            sim.terminate()
            sim.wait(timeout=10)


def instrument_wait_cut_block(s):
    """A Morvatic 25 armed with "Wait for a profile..." (no time-out while nothing comes) whose block,
    started on the instrument, stops half way: the data time-out, counted from the block's first bytes,
    ends the run with "Time-out reached with 152 bytes received and no complete answer!" (300 points
    make 305 bytes, half of them sent), and Validate stays greyed."""
    sim = start_simulator(s, "Morvatic 25", 2, "morvatic25", "--points", "300", "--fault", "cut")
    try:
        _set_registry_value(s, "Profilers\\Morvatic 25", '"ComPort"=dword:00000001')
        start_to_main(s)
        with step(s, "Morvatic 25, F9, Wait for a profile..., a block cut half way: the time-out with its bytes"):
            select_instrument(s, "Morvatic 25")
            d = open_measurement_dialog(s)
            s.click(dialog_control(s, d, "IDC_MEAS_WAIT"))
            time.sleep(1.0)
            sim.send_signal(signal.SIGUSR1)
            s.wait("the time-out in the status line", lambda l: _text(s, d, "IDC_MEAS_STATUS") ==
                   "Time-out reached with 152 bytes received and no complete answer!", timeout=100)
            s.shot("morvatic25-wait-cut")
            _no_profile(s, d, "Morvatic 25 dialog")
            close_dialog(s, d, "IDCANCEL")
    finally:
        sim.terminate()
        sim.wait(timeout=10)


def instrument_download_cut(s):
    """F11 on a Korvane KV-7 whose one stored profile stops half way: Download ends on the time-out and
    its box says so under "An error occurred when downloading the profiles.", with the bytes that came;
    the bank takes nothing."""
    sim = start_simulator(s, "KV-7 with a memory", 4, "kv7", "--points", "1000", "--memory", "1", "--fault", "cut@X")
    try:
        _set_registry_value(s, "Profilers\\Korvane KV-7", '"ComPort"=dword:00000003')
        _set_registry_value(s, "Profilers\\Korvane KV-7", '"Stylus"=dword:00000001')
        start_to_main(s)
        with step(s, "Korvane KV7, F11, Profile 1 cut half way, Download: the box says the time-out with its bytes"):
            select_instrument(s, "Korvane KV7")
            d, stored_list = open_kv7_stored_profiles(s, 1)
            listed = s.wait("one stored profile listed", stored_list, timeout=20)
            s.click({"rect": listed["cells"][0]})
            s.wait("Profile 1 chosen", lambda l: (stored_list(l) or {}).get("chosen") == [0], timeout=5)
            rows = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_KV7_DOWNLOAD"))

            def box(l):
                return next((w for w in l.windows() if w["xid"] not in before and
                             find(w, regex="^An error occurred when downloading the profiles")), None)
            b = s.wait("the box An error occurred when downloading the profiles", box, timeout=100)
            s.check(bool(find(b, regex="Time-out reached with [0-9]+ bytes received and no complete answer!")),
                    "the box does not say the time-out with its bytes")
            s.shot("kv7-download-cut")
            s.click(find(b, text="OK")[0])
            s.wait_gone("the box", lambda l: any(w["xid"] == b["xid"] for w in l.windows()), timeout=10)
            close_dialog(s, d)
            s.check(len(bank_rows(s)) == rows, "the failed download added bank rows")
    finally:
        sim.terminate()
        sim.wait(timeout=10)
