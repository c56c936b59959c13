"""The Korvane KV-6 measured and calibrated on its simulator."""

import os
import time

from .steps import *  # noqa: F401,F403
from .instruments import (dialog_field as _field, measured_value_shown, open_calibration_with_new_password,
                          open_measurement_dialog, select_instrument, start_simulator, validate_expected)


def _pick(s, d, name, downs):
    """The combo box's first item, then that many below it."""
    s.click(dialog_control(s, d, name))
    time.sleep(0.3)
    s.key("Home", *(["Down"] * downs), "Return")
    time.sleep(0.3)


def instrument_kv6(s):
    """A Korvane KV-6 of firmware 1.04 simulated on a pseudo-terminal (QUORLANDS_COM1): Bank >
    Measurement > "Select an Instrument..." > "Korvane KV6", F9: norm "ISO & DIN" and its second
    length, "Start the measurement...": the profile drawn and validated into a bank row. F10 with a new
    calibration password: a roughness standard traced, its Ra typed as expected, Validate: the success
    line in the log."""
    sim = start_simulator(s, "KV-6", 1, "kv6", "--firmware", "1.04")
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Korvane KV6"):
            select_instrument(s, "Korvane KV6")
        with step(s, "F9: the measurement dialog, norm ISO & DIN and its second length"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_KV7_NORM")
            s.shot("kv6-idle")
            _pick(s, d, "IDC_KV7_NORM", 0)
            _pick(s, d, "IDC_KV7_LENGTH", 1)
            s.wait("the length 1.5 mm", lambda l: _field(s, d, "IDC_KV7_LENGTH") == "1.5 mm", timeout=5)
            s.check(_field(s, d, "IDC_KV7_NORM") == "ISO & DIN", f"the norm reads {_field(s, d, 'IDC_KV7_NORM')!r}")
        with step(s, "Start the measurement...: the paced exchange runs, the profile is drawn"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the configuration sent", lambda l: "configuration" in _field(s, d, "IDC_MEAS_STATUS"), timeout=20)
            s.shot("kv6-measuring")
            dialog_control(s, d, "IDOK", timeout=60)
            s.shot("kv6-profile")
        with step(s, "validated: the file and its bank row"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) >= 1, timeout=10)
            s.shot("after-kv6")
        with step(s, "F10, a new calibration password typed twice: the calibration dialog"):
            c = open_calibration_with_new_password(s, "Gauge6", "Korvane KV6 calibration")
            dialog_control(s, c, "IDC_KV6C_TYPE")
            s.shot("kv6-calibration")

        measured = measured_value_shown(s, c, "IDC_KV6C_MEASURED", "IDC_KV6C_VALIDATE")
        with step(s, "a roughness standard traced: Ra shown, the expected Ra typed, Validate: success"):
            s.click(dialog_control(s, c, "IDC_MEAS_START"))
            s.wait("the measured Ra", measured, timeout=60)
            ra = float(_field(s, c, "IDC_KV6C_MEASURED"))
            validate_expected(s, c, "IDC_KV6C_EXPECTED", "IDC_KV6C_VALIDATE", ra * 1.05)
            s.wait("the success line", lambda l: "Calibration with Ra : success" in _field(s, c, "IDC_KV6C_LOG"), timeout=10)
            s.check("+5.00 %" in _field(s, c, "IDC_KV6C_LOG") or "+4.99 %" in _field(s, c, "IDC_KV6C_LOG")
                    or "+5.01 %" in _field(s, c, "IDC_KV6C_LOG"), f"the log reads {_field(s, c, 'IDC_KV6C_LOG')!r}")
            time.sleep(0.5)
            s.shot("kv6-calibration-success")
            close_dialog(s, c, "IDCANCEL")
    finally:
        sim.terminate()
        sim.wait(timeout=10)
