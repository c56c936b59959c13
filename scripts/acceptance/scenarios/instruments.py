"""Measuring instruments: profiles measured on a simulated instrument and brought into the document."""

import os
import signal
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


def select_instrument(s, name):
    """Bank > Measurement > "Select an Instrument..." > the instrument."""
    s.activate(s.listing().window(regex=MAIN))
    measurement_submenu(s)
    s.click(s.wait("the instrument submenu's item", lambda l: l.item(regex="^Select an Instrument")))
    item = s.wait(f"the item {name}", lambda l: l.item(text=name))
    s.click(item)
    s.wait("menus to close", lambda l: not l.popups(), timeout=5)


def open_measurement_dialog(s):
    before = {w["xid"] for w in s.listing().windows()}
    s.activate(s.listing().window(regex=MAIN))
    s.key("F9")
    d = dialog_titled(s, before, "Measurement of a profile")
    s.activate(d)
    return d


def instrument_g2400(s):
    """A Galvor Tester G2400 simulated on a pseudo-terminal (QUORLANDS_COM1): Bank > Measurement >
    "Select an Instrument..." > "Galvor Tester G2400" (Calibrate and Download greyed), F9,
    "Configure..." (COM 1 picked), "Start the measurement...": the profile drawn and validated into a
    bank row; F9 again, "Download profiles...": the series of three profiles drawn and validated."""
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    with step(s, "the simulated G2400 serves a pseudo-terminal"):
        if not os.path.exists(sim_program):
            raise StepFailed(f"no simulator at {sim_program}")
        sim = subprocess.Popen([sim_program, "g2400", "--profiles", "3", "--points", "400", "--values", "500"],
                               stdout=subprocess.PIPE, text=True)
        device = sim.stdout.readline().strip()
        if not device:
            raise StepFailed("the simulator printed no device")
        s.env["QUORLANDS_COM1"] = device
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Galvor Tester G2400"):
            select_instrument(s, "Galvor Tester G2400")
        with step(s, "Calibrate and Download are greyed for the G2400"):
            measurement_submenu(s)
            calibrate = s.wait("the item Calibrate", lambda l: l.item(id=IDS["ID_CALIBRATE"]))
            download = s.wait("the item Download", lambda l: l.item(id=IDS["ID_DOWNLOAD_PROFILES"]))
            measure = s.wait("the item Make a Measurement", lambda l: l.item(id=IDS["ID_MEASURE"]))
            s.shot("g2400-menu")
            close_menus(s)
            s.check(measure["enabled"], "Make a Measurement is greyed")
            s.check(not calibrate["enabled"], "Calibrate is enabled for the G2400")
            s.check(not download["enabled"], "Download is enabled for the G2400")
        with step(s, "F9 opens the serial measurement dialog"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_MEAS_DOWNLOAD")
            s.shot("g2400-idle")
        with step(s, "Configure...: the serial port dialog, COM 1 picked"):
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_CONFIGURE"))
            p = dialog_titled(s, before, "Serial port configuration")
            s.activate(p)
            combo = dialog_control(s, p, "IDC_PORT_NUMBER")
            s.click(combo)
            # Keys sent before the list is open reach the dialog: Return would close it.
            s.wait("the list open", lambda l: l.popups())
            s.key("Home", "Return")
            def port_text(l):
                w = next((w for w in l.windows() if w["xid"] == p["xid"]), None)
                hits = find(w, id=IDS["IDC_PORT_NUMBER"]) if w else []
                return hits and hits[0].get("text", "") == "COM 1"
            s.wait("COM 1 in the port list", port_text, timeout=5)
            s.shot("g2400-serial-port")
            close_dialog(s, p)
            s.activate(d)
        with step(s, "Start the measurement...: the profile is drawn and validated into a bank row"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            time.sleep(0.3)
            s.shot("g2400-measuring")
            dialog_control(s, d, "IDOK", timeout=40)
            dialog_control(s, d, "IDC_MEAS_PROFILE_VIEW", enabled=False)
            s.shot("g2400-profile")
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) >= 1, timeout=10)
        with step(s, "Download profiles...: a series of three profiles is drawn and validated"):
            rows = len(bank_rows(s))
            d = open_measurement_dialog(s)
            s.click(dialog_control(s, d, "IDC_MEAS_DOWNLOAD"))
            dialog_control(s, d, "IDOK", timeout=40)
            dialog_control(s, d, "IDC_MEAS_SERIES_VIEW", enabled=False)
            s.shot("g2400-series")
            close_dialog(s, d)
            s.wait("the series' bank row", lambda l: len(bank_rows(s)) > rows, timeout=10)
            s.shot("after-g2400")
    finally:
        sim.terminate()
        sim.wait(timeout=10)


def start_simulator(s, what, port, *args):
    """q_instrument_sim with the arguments on a pseudo-terminal, its device given to the program as
    COM<port>; the running simulator."""
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    with step(s, f"the simulated {what} serves a pseudo-terminal"):
        if not os.path.exists(sim_program):
            raise StepFailed(f"no simulator at {sim_program}")
        sim = subprocess.Popen([sim_program, *args], stdout=subprocess.PIPE, text=True)
        device = sim.stdout.readline().strip()
        if not device:
            raise StepFailed("the simulator printed no device")
        s.env[f"QUORLANDS_COM{port}"] = device
    return sim


def dialog_field(s, d, name):
    """The text of the dialog's control, as the window listing has it now."""
    w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
    hits = find(w, id=IDS[name]) if w else []
    return hits[0].get("text", "") if hits else ""


def open_calibration_with_new_password(s, password, title):
    """F10 on the main window, a new calibration password typed twice: the calibration dialog."""
    before = {w["xid"] for w in s.listing().windows()}
    s.activate(s.listing().window(regex=MAIN))
    s.key("F10")
    p = dialog_titled(s, before, "Please enter the password :")
    s.activate(p)
    for name in ("IDC_PASSWORD_NEW", "IDC_PASSWORD_CONFIRM"):
        s.click(dialog_control(s, p, name))
        s.type(password)
    close_dialog(s, p)
    d = dialog_titled(s, before, title)
    s.activate(d)
    return d


def measured_value_shown(s, d, measured, validate):
    """A wait's test: the measured value above 0 and Validate enabled."""
    def hit(l):
        try:
            return float(dialog_field(s, d, measured)) > 0 and dialog_control(s, d, validate, timeout=1)
        except (ValueError, StepFailed):
            return False
    return hit


def validate_expected(s, d, expected, validate, value):
    """The expected value typed over the edit's text, then Validate."""
    edit = dialog_control(s, d, expected)
    s.click(edit, double=True)
    s.key("ctrl+a")
    s.type(f"{value:.4f}")
    s.click(dialog_control(s, d, validate))


def _screen_pixels(s, entry):
    """The raw RGB bytes of an entry's rectangle on the screen."""
    r = entry["rect"]
    geometry = f"{r['w']}x{r['h']}+{r['x']}+{r['y']}"
    return grab(s.env, ["-crop", geometry, "rgb:-"]) or b""


def _set_registry_value(s, section, line):
    """One value in the program's user settings (the program is not running): its section's line."""
    path = os.path.join(s.folders["registry"], "user.reg")
    header = f"[Software\\Arvelo Quint\\Quorlands v4.1\\{section}]"
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else "Quorlands registry 1\n"
    if header in text:
        text = text.replace(header + "\n", header + "\n" + line + "\n", 1)
    else:
        text += f"\n{header}\n{line}\n"
    os.makedirs(s.folders["registry"], exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def _answer_lift_box(s, before):
    """OK to the box that asks to lift the contour tracer, when it shows."""
    box = next((w for w in s.listing().windows() if w["xid"] not in before and plain(w.get("title", "")) == "Quorlands"),
               None)
    if not box:
        return False
    s.shot("kv7-lift-tracer")
    s.activate(box)
    s.key("Return")
    return True



def open_kv7_stored_profiles(s, count):
    """F11 in the main window: the KV7's stored-profiles dialog, activated, and a listing predicate that
    gives its list once it holds count profiles."""
    before = {w["xid"] for w in s.listing().windows()}
    s.activate(s.listing().window(regex=MAIN))
    s.key("F11")
    d = dialog_titled(s, before, "Korvane KV7 stored profiles")
    s.activate(d)

    def stored_list(l):
        w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
        hits = find(w, id=IDS["IDC_KV7_PROFILES"]) if w else []
        return hits[0] if hits and len(hits[0].get("rows", [])) == count else None
    return d, stored_list

def instrument_kv7(s):
    """A Korvane KV-7 simulated on a pseudo-terminal (QUORLANDS_COM5): Bank > Measurement > "Select an
    Instrument..." > "Korvane KV7", F9: "Configure..." offers COM 1 to COM 8 (no bridge found), COM 5
    picked; the signal meter moves; norm and length chosen, "Start the measurement...": the
    percentage grows, the profile drawn and validated into a bank row. F11 lists the three profiles stored
    in the instrument; two chosen and downloaded become two bank rows. With "Simplified" = 1 the short
    dialog opens a new document with the profile."""
    sim = start_simulator(s, "KV-7", 5, "kv7", "--points", "12000", "--piece", "1024", "--memory", "3")
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Korvane KV7"):
            select_instrument(s, "Korvane KV7")
        with step(s, "F9 opens the KV-7 measurement dialog"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_KV7_NORM")
            s.shot("kv7-idle")
        with step(s, "Configure...: the ports 1 to 8 are offered, COM 5 picked"):
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_CONFIGURE"))
            p = dialog_titled(s, before, "Serial port configuration")
            s.activate(p)

            def port_text(text):
                def hit(l):
                    w = next((w for w in l.windows() if w["xid"] == p["xid"]), None)
                    hits = find(w, id=IDS["IDC_PORT_NUMBER"]) if w else []
                    return hits and hits[0].get("text", "") == text
                return hit
            s.wait("COM 5, the port of a fresh installation", port_text("COM 5"), timeout=5)
            combo = dialog_control(s, p, "IDC_PORT_NUMBER")
            s.click(combo)
            s.wait("the list open", lambda l: l.popups())
            s.key("End", "Return")
            s.wait("COM 8 last in the port list", port_text("COM 8"), timeout=5)
            s.click(combo)
            s.wait("the list open", lambda l: l.popups())
            s.key("Home", "Return")
            s.wait("COM 1 first in the port list", port_text("COM 1"), timeout=5)
            s.click(combo)
            s.wait("the list open", lambda l: l.popups())
            s.key("Home", "Down", "Down", "Down", "Down", "Return")
            s.wait("COM 5 in the port list", port_text("COM 5"), timeout=5)
            s.shot("kv7-serial-port")
            close_dialog(s, p)
            s.activate(d)
        with step(s, "the live signal moves the level meter"):
            meter = dialog_control(s, d, "IDC_KV7_SIGNAL", enabled=False, timeout=20)
            first = _screen_pixels(s, meter)
            moved = False
            for _ in range(20):
                time.sleep(0.5)
                if _screen_pixels(s, meter) != first:
                    moved = True
                    break
            s.shot("kv7-signal")
            s.check(moved, "the level meter did not move in 10 s")
        with step(s, "norm ISO & DIN and the length 1.5 mm chosen"):
            norm = dialog_control(s, d, "IDC_KV7_NORM", timeout=20)
            s.click(norm)
            time.sleep(0.3)
            s.key("Home", "Return")
            length = dialog_control(s, d, "IDC_KV7_LENGTH")
            s.click(length)
            s.key("ctrl+a")
            s.type("1.5 mm")
            s.shot("kv7-length")
        with step(s, "Start the measurement...: the percentage grows, the profile is drawn"):
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            seen = []
            lifted = False
            end = time.monotonic() + 30
            while time.monotonic() < end:
                if not lifted:
                    lifted = _answer_lift_box(s, before)
                w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_MEAS_STATUS"]) if w else []
                text = hits[0].get("text", "") if hits else ""
                if "%" in text and text not in seen:
                    seen.append(text)
                    if len(seen) == 2:
                        s.shot("kv7-measuring")
                ok = find(w, id=IDS["IDOK"]) if w else []
                if ok and ok[0].get("enabled", 1) and seen:
                    break
                time.sleep(0.1)
            s.check(lifted, "the contour tracer was not asked to be lifted")
            percents = [int(t.split("(")[-1].split("%")[0]) for t in seen]
            s.check(len(percents) >= 2 and percents == sorted(percents), f"the percentage did not grow: {seen}")
            dialog_control(s, d, "IDOK", timeout=40)
            s.shot("kv7-profile")
        with step(s, "validated: the file and its bank row"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) >= 1, timeout=10)
            s.shot("after-kv7")
        with step(s, "F11 lists the three stored profiles; two chosen, Download: two more bank rows"):
            rows = len(bank_rows(s))
            d, stored_list = open_kv7_stored_profiles(s, 3)
            listed = s.wait("three stored profiles listed", stored_list, timeout=20)
            s.check(listed["rows"] == ["Profile 1", "Profile 2", "Profile 3"], f"listed: {listed['rows']}")
            s.click({"rect": listed["cells"][1]})
            s.xdo("keydown", "ctrl")
            s.click({"rect": listed["cells"][2]})
            s.xdo("keyup", "ctrl")
            s.wait("Profile 2 and Profile 3 chosen", lambda l: (stored_list(l) or {}).get("chosen") == [1, 2], timeout=5)
            s.shot("kv7-stored-profiles")
            s.click(dialog_control(s, d, "IDC_KV7_DOWNLOAD"))
            time.sleep(0.5)
            s.shot("kv7-downloading")
            # The dialog's buttons wait while it downloads: OK only once the profiles are in the bank.
            s.wait("two more bank rows", lambda l: len(bank_rows(s)) == rows + 2, timeout=20)
            close_dialog(s, d)
            s.check(len(bank_rows(s)) == rows + 2, f"the bank has {len(bank_rows(s)) - rows} more rows after OK")
            s.shot("after-kv7-download")
        s.stop_program()
        with step(s, "with \"Simplified\" = 1 the short dialog opens a new document with the profile"):
            _set_registry_value(s, "Profilers\\Korvane KV-7", '"Simplified"=dword:00000001')
            start_to_main(s)
            documents_before = len(s.listing().windows(regex=MAIN))
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_KV7_CUTOFF")
            s.shot("kv7-simplified")
            operator = dialog_control(s, d, "IDC_KV7_OPERATOR")
            s.click(operator)
            s.type("Ada")
            before = {w["xid"] for w in s.listing().windows()}
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the question to lift the contour tracer", lambda l: _answer_lift_box(s, before), timeout=20)
            dialog_control(s, d, "IDOK", timeout=20)
            s.shot("kv7-simplified-profile")
            close_dialog(s, d)
            s.wait("the profile's bank row in the new document", lambda l: len(bank_rows(s)) >= 1, timeout=15)
            s.shot("after-kv7-simplified")
            s.check(len(s.listing().windows(regex=MAIN)) >= documents_before, "the main window is gone")
    finally:
        sim.terminate()
        sim.wait(timeout=10)

def instrument_kv7_calibration(s):
    """The simulated KV-7 calibrated: F10 asks a new calibration password twice, then the calibration
    dialog measures a roughness standard; the expected Ra and Sm typed and validated turn the lamp
    green; the next F9 shows the roughness tracer calibrated."""
    sim = start_simulator(s, "KV-7", 5, "kv7", "--points", "4000")
    try:
        _set_registry_value(s, "Profilers\\Korvane KV-7", '"Stylus"=dword:00000001')
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Korvane KV7"):
            select_instrument(s, "Korvane KV7")
        with step(s, "F10, a new calibration password typed twice: the calibration dialog"):
            d = open_calibration_with_new_password(s, "Gauge7", "Korvane KV7 calibration")
            def stylus(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_KV7C_STYLUS"]) if w else []
                return hits and hits[0].get("text", "") == "Roughness"
            s.wait("the roughness tracer, the one last used", stylus, timeout=5)
            s.shot("kv7-calibration")

        def field(name):
            return dialog_field(s, d, name)

        measured = measured_value_shown(s, d, "IDC_KV7C_MEASURED", "IDC_KV7C_VALIDATE")
        with step(s, "a roughness standard measured: Ra shown, the expected Ra typed, Validate"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the measured Ra", measured, timeout=40)
            s.shot("kv7-calibration-profile")
            ra = float(field("IDC_KV7C_MEASURED"))
            validate_expected(s, d, "IDC_KV7C_EXPECTED", "IDC_KV7C_VALIDATE", ra * 0.99)
            s.wait("the success line", lambda l: "Calibration with Ra : success" in field("IDC_KV7C_LOG"), timeout=10)
        with step(s, "Sm validated too: both factors in use, the lamp turns green"):
            s.click(dialog_control(s, d, "IDC_KV7C_TYPE"))
            time.sleep(0.3)
            s.key("End", "Return")
            s.wait("the measured Sm", measured, timeout=10)
            sm = float(field("IDC_KV7C_MEASURED"))
            validate_expected(s, d, "IDC_KV7C_EXPECTED", "IDC_KV7C_VALIDATE", sm)
            s.wait("the Sm line", lambda l: "Calibration with Sm : success" in field("IDC_KV7C_LOG"), timeout=10)
            s.shot("kv7-calibration-lamp-green")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "F9 again: the roughness tracer shows its calibration"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_KV7_NORM")
            s.shot("kv7-calibrated-measurement")
            close_dialog(s, d, "IDCANCEL")
    finally:
        sim.terminate()
        sim.wait(timeout=10)


def _open_quantrel_calibration(s, fields, menu=False):
    before = {w["xid"] for w in s.listing().windows()}
    s.activate(s.listing().window(regex=MAIN))
    if menu:
        measurement_submenu(s)
        s.click(s.wait("the item Calibrate ...", lambda l: l.item(regex="^Calibrate")))
    else:
        s.key("F10")
    p = dialog_titled(s, before, "Please enter the password :")
    s.activate(p)
    for name in fields:
        s.click(dialog_control(s, p, name))
        s.type("Gauge7")
    close_dialog(s, p)
    d = dialog_titled(s, before, "Quantrel 3000 calibration")
    s.activate(d)
    return d


def _pick(s, d, name, keys):
    s.click(dialog_control(s, d, name))
    time.sleep(0.3)
    s.key(*keys, "Return")
    time.sleep(0.3)


def _quantrel_calibration(s):
    """F10, the password: a step trace on the low range, the certified value typed (the lamp green),
    Validate; F9 shows the low range calibrated; Calibrate from the menu: the gauge phase and balance to "Set Balance"."""
    with step(s, "F10, a new calibration password typed twice: the calibration dialog"):
        d = _open_quantrel_calibration(s, ("IDC_PASSWORD_NEW", "IDC_PASSWORD_CONFIRM"))
        dialog_control(s, d, "IDC_QC_START")
        s.shot("quantrel-calibration")

    def measured(l):
        try:
            return float(_dialog_text(s, d, "IDC_QC_MEASURED")) > 0 and dialog_control(s, d, "IDC_QC_VALIDATE", timeout=1)
        except (ValueError, StepFailed):
            return False
    with step(s, "the low range, Start: the step traced and measured"):
        _pick(s, d, "IDC_QC_RANGE", ("Home",))
        s.click(dialog_control(s, d, "IDC_QC_START"))
        s.wait("STOP on the button", lambda l: _dialog_text(s, d, "IDC_QC_START") == "STOP", timeout=10)
        s.shot("quantrel-calibration-running")
        s.wait("the measured step", measured, timeout=60)
        step_um = float(_dialog_text(s, d, "IDC_QC_MEASURED"))
        s.check(abs(step_um - 0.5) < 0.05, f"the measured step {step_um} um is not the standard's 0.5 um")
    with step(s, "the certified value typed: the lamp turns green; Validate"):
        expected = dialog_control(s, d, "IDC_QC_EXPECTED")
        s.click(expected, double=True)
        s.key("ctrl+a")
        s.type("0.5")
        s.key("Tab")
        time.sleep(0.5)
        s.shot("quantrel-calibration-green")
        close_dialog(s, d, "IDC_QC_VALIDATE")
    with step(s, "F9: the low range shows its calibration"):
        d = open_measurement_dialog(s)
        _pick(s, d, "IDC_QM_RANGE", ("Home",))
        s.shot("quantrel-calibrated-measurement")
        close_dialog(s, d, "IDCANCEL")
    with step(s, "Bank > Measurement > Calibrate ..., the password; the gauge phase and balance: Lower stylus, the depth read, Set Balance"):
        d = _open_quantrel_calibration(s, ("IDC_PASSWORD_TYPED",), menu=True)
        _pick(s, d, "IDC_QC_TYPE", ("Home", "Down"))
        s.wait("the expected value greyed",
               lambda l: not dialog_control(s, d, "IDC_QC_EXPECTED", enabled=False, timeout=1).get("enabled", 1),
               timeout=10)
        s.shot("quantrel-calibration-balance-type")
        before = {w["xid"] for w in s.listing().windows()}
        s.click(dialog_control(s, d, "IDC_QC_START"))
        b = dialog_titled(s, before, "Setting the gauge phase and balance")
        s.activate(b)
        s.click(dialog_control(s, b, "IDC_QB_LOWER"))
        s.wait("the depth", lambda l: _dialog_text(s, b, "IDC_QB_DEPTH").endswith("m"), timeout=10)
        s.click(dialog_control(s, b, "IDC_QB_SET_BALANCE"))
        dialog_control(s, b, "IDOK")
        s.shot("quantrel-phase-balance")
        close_dialog(s, b)
        close_dialog(s, d, "IDCANCEL")


def _dialog_text(s, d, name):
    w = next((w for w in s.listing().windows() if w["xid"] == d["xid"]), None)
    hits = find(w, id=IDS[name]) if w else []
    return hits[0].get("text", "") if hits else ""


def _position(s, d):
    try:
        return float(_dialog_text(s, d, "IDC_QM_GOTO_POSITION"))
    except ValueError:
        return None


def instrument_quantrel(s):
    """A Quantrel 3000 whose controller the simulator plays on a loopback port (QUORLANDS_QUANTREL):
    "Quantrel 3000" selected, F9: the gauge and the position update; the right arrow held moves the
    traverse; GOTO 10 mm; "Start the measurement...": the remaining time shown, the profile drawn,
    validated into a bank row."""
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    with step(s, "the simulated controller listens on a loopback port"):
        if not os.path.exists(sim_program):
            raise StepFailed(f"no simulator at {sim_program}")
        sim = subprocess.Popen([sim_program, "quantrel", "--speedup", "2"], stdout=subprocess.PIPE, text=True)
        port = sim.stdout.readline().strip()
        if not port.isdigit():
            raise StepFailed("the simulator printed no port")
        s.env["QUORLANDS_QUANTREL"] = port
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > Quantrel 3000"):
            select_instrument(s, "Quantrel 3000")
        with step(s, "F9: the gauge and the position are read"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_QM_GOTO")
            # The last position saved (none yet: 0) becomes the traverse's position.
            s.wait("the position 0.000 mm", lambda l: _dialog_text(s, d, "IDC_QM_GOTO_POSITION") == "0.000", timeout=10)
            s.wait("the stylus state", lambda l: _dialog_text(s, d, "IDC_QM_STYLUS_STATE") == "lowered", timeout=10)
            s.wait("the gauge value", lambda l: _dialog_text(s, d, "IDC_QM_GAUGE") != "", timeout=10)
            s.shot("quantrel-idle")
        with step(s, "the right arrow held moves the traverse, its release stops it"):
            right = dialog_control(s, d, "IDC_QM_RIGHT")
            s.move(right)
            s.xdo("mousedown", "1")
            time.sleep(1.5)
            s.shot("quantrel-moving")
            s.xdo("mouseup", "1")
            s.wait("the position past 0 mm", lambda l: (_position(s, d) or 0) > 0.0, timeout=10)
            time.sleep(0.6)
            stopped = _position(s, d)
            time.sleep(0.8)
            s.check(_position(s, d) == stopped, f"the traverse still moves after the release ({stopped})")
        with step(s, "GOTO: 10 mm"):
            edit = dialog_control(s, d, "IDC_QM_GOTO_POSITION")
            s.click(edit)
            s.key("ctrl+a")
            s.type("10")
            s.click(dialog_control(s, d, "IDC_QM_GOTO"))
            s.wait("the position 10.000 mm", lambda l: _dialog_text(s, d, "IDC_QM_GOTO_POSITION") == "10.000", timeout=20)
            s.shot("quantrel-goto")
        with step(s, "Start the measurement...: the remaining time, then the profile"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            seen = s.wait("the remaining time", lambda l: "left)" in _dialog_text(s, d, "IDC_QM_STATUS"), timeout=20)
            s.shot("quantrel-measuring")
            dialog_control(s, d, "IDOK", timeout=40)
            s.shot("quantrel-profile")
            s.check(seen, "no remaining time shown")
        with step(s, "validated: the file and its bank row"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) >= 1, timeout=10)
            s.shot("after-quantrel")
        _quantrel_calibration(s)
    finally:
        sim.terminate()
        sim.wait(timeout=10)


def instrument_gauge(s):
    """A Zolyvelk 6 gauge and scanning stage simulated on a pseudo-terminal (QUORLANDS_COM1), reached
    through the gauge library: Bank > Measurement > "Select an Instrument..." > "ZolyVelk 6", F9: the
    signal meter follows the gauge's altitude; the Right button held down drives the traverse (the
    stage reports its position) and its release stops it; "Start measurement...": the profile drawn,
    validated into a bank row. Then, on the same stage (its input ports: port 3 0x30, port 5 0x00,
    port 6 0xC3): "ZolyStep", F9, "Automatic reverse" ticked by default, Start: the profile appears only
    once the gauge's return move has ended, validated into a second bank row; "ZolyVelk 10 +
    ZolyData", F9: the magnification label reads "x 5000", the lowest clear bit of port 6; "Morvatic
    3P", F9, Start: its profile drawn. Last the "ZolyVelk 6" calibrated: F10, a new password, the
    starting distance scanned and validated, then the magnification by Ra (30 µm typed), its lamp
    green there and in the scan dialog; and the "ZolyStep" calibrated on the stage's step: F10, the
    password, the starting distance validated, the step height measured and validated, its lamp green."""
    import threading
    sim_program = os.path.join(os.path.dirname(os.path.abspath(s.program)), "q_instrument_sim")
    reports = []
    with step(s, "the simulated gauge and stage serve a pseudo-terminal"):
        if not os.path.exists(sim_program):
            raise StepFailed(f"no simulator at {sim_program}")
        # The counted moves take long enough to see the dialog wait for the return to the origin.
        sim = subprocess.Popen([sim_program, "gauge", "--move-ms", "2500", "--port3", "0x30", "--port5", "0",
                                "--port6", "0xC3"], stdout=subprocess.PIPE, text=True)
        device = sim.stdout.readline().strip()
        if not device:
            raise StepFailed("the simulator printed no device")

        def read_reports():
            for line in sim.stdout:
                reports.append(line.strip())
        threading.Thread(target=read_reports, daemon=True).start()
        s.env["QUORLANDS_COM1"] = device
    try:
        start_to_main(s)
        with step(s, "Bank > Measurement > Select an Instrument... > ZolyVelk 6"):
            select_instrument(s, "ZolyVelk 6")
        with step(s, "F9 opens the scan dialog"):
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_T2_RIGHT")
            s.shot("gauge-idle")
        with step(s, "the gauge's altitude moves the signal meter"):
            meter = dialog_control(s, d, "IDC_T2_SIGNAL", enabled=False, timeout=20)
            first = _screen_pixels(s, meter)
            moved = False
            for _ in range(20):
                time.sleep(0.5)
                if _screen_pixels(s, meter) != first:
                    moved = True
                    break
            s.shot("gauge-signal")
            s.check(moved, "the signal meter did not move in 10 s")
        with step(s, "Right held down drives the traverse east, its release stops it"):
            right = dialog_control(s, d, "IDC_T2_RIGHT")
            s.move(right)
            s.xdo("mousedown", "1")
            s.wait("the stage moving east", lambda l: any(r.startswith("moving east") for r in reports), timeout=10)
            time.sleep(1.0)
            s.shot("gauge-right-held")
            s.xdo("mouseup", "1")

            def stopped(l):
                hits = [r for r in reports if r.startswith("stopped at ")]
                return hits and int(hits[-1].split()[2]) > 0
            s.wait("the stage stopped away from its origin", stopped, timeout=10)
            position = [r for r in reports if r.startswith("stopped at ")][-1]
            time.sleep(1.0)
            s.check(not any(r.startswith("moving") for r in reports[reports.index(position) + 1:]),
                    f"the stage moved again after its release: {reports}")
        with step(s, "Start measurement...: the scan runs and its profile is drawn"):
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the scan at the stage", lambda l: "scan done" in reports, timeout=30)
            dialog_control(s, d, "IDOK", timeout=30)
            s.shot("gauge-profile")
        with step(s, "validated: the file and its bank row"):
            close_dialog(s, d)
            path = os.path.join(s.folders["tmp"], "Profile.pro")
            s.wait(f"the file {path}", lambda l: os.path.exists(path), timeout=10)
            s.wait("the profile's bank row", lambda l: len(bank_rows(s)) >= 1, timeout=10)
            s.shot("after-gauge")
        with step(s, "Select an Instrument... > ZolyStep, F9: Automatic reverse offered and ticked"):
            select_instrument(s, "ZolyStep")
            d = open_measurement_dialog(s)
            dialog_control(s, d, "IDC_T2_AUTO_REVERSE")
            dialog_control(s, d, "IDC_T2_MAGNIFICATION", enabled=False)
            s.shot("zolystep-idle")
        with step(s, "ZolyStep Start: the profile shows only once the gauge is back at its origin"):
            scans = reports.count("scan done")
            # The stage holds the return move until the dialog has been seen waiting for it.
            sim.send_signal(signal.SIGUSR2)
            s.wait("the stage holding its moves", lambda l: "moves held" in reports, timeout=10)
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the ZolyStep scan at the stage", lambda l: reports.count("scan done") > scans, timeout=30)
            s.wait("the return move asked of the stage",
                   lambda l: any(r.startswith("move of ") and r.endswith(" back") for r in reports[reports.index("moves held"):]),
                   timeout=15)
            ok = dialog_control(s, d, "IDOK", enabled=False)
            s.shot("zolystep-returning")
            s.check(not ok.get("enabled", 1) and not any(r.startswith("move done") for r in reports),
                    "the profile was offered before the gauge was back")
            sim.send_signal(signal.SIGUSR1)
            s.wait("the return move's end at the stage", lambda l: any(r.startswith("move done") for r in reports),
                   timeout=15)
            dialog_control(s, d, "IDOK", timeout=10)
            scan = [r for r in reports if r.startswith("scan of ")][-1]
            back = [r for r in reports if r.startswith("move of ")][-1]
            # Back over the scan and its one-step run-up.
            s.check(back == f"move of {int(scan.split()[2]) + 1} steps back", f"{scan} then {back}")
            s.shot("zolystep-profile")
        with step(s, "ZolyStep validated: a second bank row"):
            close_dialog(s, d)
            s.wait("the ZolyStep profile's bank row", lambda l: len(bank_rows(s)) >= 2, timeout=10)
        with step(s, "Select an Instrument... > ZolyVelk 10 + ZolyData, F9: the magnification follows port 6"):
            select_instrument(s, "ZolyVelk 10 + ZolyData")
            d = open_measurement_dialog(s)

            def magnification(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_T2_MAGNIFICATION_TEXT"]) if w else []
                return hits and plain(hits[0].get("text", "")) == "x 5000"
            s.wait("the magnification label x 5000", magnification, timeout=10)
            s.shot("zolyvelk10-zolydata")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Select an Instrument... > Morvatic 3P, F9, Start: its profile drawn"):
            select_instrument(s, "Morvatic 3P")
            d = open_measurement_dialog(s)
            scans = reports.count("scan done")
            s.click(dialog_control(s, d, "IDC_MEAS_START"))
            s.wait("the Morvatic 3P scan at the stage", lambda l: reports.count("scan done") > scans, timeout=30)
            dialog_control(s, d, "IDOK", timeout=30)
            s.shot("morvatic3p-profile")
            close_dialog(s, d)
            s.wait("the Morvatic 3P profile's bank row", lambda l: len(bank_rows(s)) >= 3, timeout=10)

        def lamp_green(dialog, name):
            # The lamp is drawn just left of the "Magnification..." button.
            w = next((w for w in s.listing().windows() if w["xid"] == dialog["xid"]), None)
            for e in (find(w, id=IDS["IDC_T2_MAGNIFICATION"]) if w else []):
                r = e["rect"]
                shot = os.path.join(s.folders["tmp"], "lamp.png")
                grab(s.env, [shot])
                text = subprocess.run(["convert", shot, "-crop", f"24x{r['h']}+{r['x'] - 26}+{r['y']}", "txt:-"],
                                      capture_output=True, text=True, timeout=15).stdout.splitlines()[1:]
                greens = 0
                for line in text:
                    rgb = line.split("(")[1].split(")")[0].split(",")[:3] if "(" in line else []
                    if len(rgb) == 3:
                        red, green, blue = (float(v) for v in rgb)
                        greens += green > 150 and red < 120 and blue < 120
                if text and greens * 8 > len(text):
                    return True
            return False
        with step(s, "Select an Instrument... > ZolyVelk 6, F10, a new calibration password typed twice"):
            select_instrument(s, "ZolyVelk 6")
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            s.key("F10")
            p = dialog_titled(s, before, "Please enter the password :")
            s.activate(p)
            for name in ("IDC_PASSWORD_NEW", "IDC_PASSWORD_CONFIRM"):
                s.click(dialog_control(s, p, name))
                s.type("Gauge6")
            close_dialog(s, p)
            d = dialog_titled(s, before, "Zolyvelk 6 calibration")
            s.activate(d)
            dialog_control(s, d, "IDC_CAL_KIND", enabled=False)
            s.shot("calibration-idle")
        with step(s, "the starting distance scanned and validated: the other kinds offered"):
            scans = reports.count("scan done")
            s.click(dialog_control(s, d, "IDC_CAL_START"))
            s.wait("the calibration scan at the stage", lambda l: reports.count("scan done") > scans, timeout=40)
            s.click(dialog_control(s, d, "IDC_CAL_VALIDATE", timeout=20))
            dialog_control(s, d, "IDC_CAL_KIND", timeout=10)
            s.shot("calibration-distance")
        with step(s, "the magnification by Ra: scanned, the expected Ra typed, Validate: its lamp green"):
            s.click(dialog_control(s, d, "IDC_CAL_KIND"))
            time.sleep(0.5)
            s.key("Down")
            s.key("Return")

            def label(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_CAL_EXPECTED_LABEL"]) if w else []
                return hits and plain(hits[0].get("text", "")) == "Expected value :"
            s.wait("the expected-value label", label, timeout=10)
            scans = reports.count("scan done")
            s.click(dialog_control(s, d, "IDC_CAL_START"))
            s.wait("the Ra scan at the stage", lambda l: reports.count("scan done") > scans, timeout=40)
            edit = dialog_control(s, d, "IDC_CAL_EXPECTED", timeout=20)
            s.click(edit)
            s.key("ctrl+a")
            s.type("30")
            s.click(dialog_control(s, d, "IDC_CAL_VALIDATE"))
            s.wait("the magnification lamp green", lambda l: lamp_green(d, "IDC_T2_MAGNIFICATION_LAMP"), timeout=10)
            s.shot("calibration-ra")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "F9: the magnification's lamp green in the scan dialog"):
            d = open_measurement_dialog(s)
            s.wait("the scan dialog's magnification lamp green",
                   lambda l: lamp_green(d, "IDC_T2_MAGNIFICATION_LAMP"), timeout=10)
            s.shot("measurement-calibrated")
            close_dialog(s, d, "IDCANCEL")
        with step(s, "Select an Instrument... > ZolyStep, F10, the password: the starting distance validated"):
            select_instrument(s, "ZolyStep")
            before = {w["xid"] for w in s.listing().windows()}
            s.activate(s.listing().window(regex=MAIN))
            s.key("F10")
            p = dialog_titled(s, before, "Please enter the password :")
            s.activate(p)
            s.click(dialog_control(s, p, "IDC_PASSWORD_TYPED"))
            s.type("Gauge6")
            close_dialog(s, p)
            d = dialog_titled(s, before, "ZolyStep calibration")
            s.activate(d)
            dialog_control(s, d, "IDC_CAL_KIND", enabled=False)
            scans = reports.count("scan done")
            s.click(dialog_control(s, d, "IDC_CAL_START"))
            s.wait("the ZolyStep calibration scan", lambda l: reports.count("scan done") > scans, timeout=40)
            # The profile comes once the stylus is back at its origin.
            s.click(dialog_control(s, d, "IDC_CAL_VALIDATE", timeout=30))
            dialog_control(s, d, "IDC_CAL_KIND", timeout=10)
            s.shot("zolystep-calibration-distance")
        with step(s, "the step height: scanned and measured, the certified height typed, Validate: its lamp green"):
            s.click(dialog_control(s, d, "IDC_CAL_KIND"))
            time.sleep(0.5)
            s.key("Down")
            s.key("Return")

            def kind_step(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_CAL_EXPECTED_LABEL"]) if w else []
                return hits and plain(hits[0].get("text", "")) == "Expected value :"
            s.wait("the expected-value label", kind_step, timeout=10)
            scans = reports.count("scan done")
            s.click(dialog_control(s, d, "IDC_CAL_START"))
            s.wait("the step-height scan", lambda l: reports.count("scan done") > scans, timeout=40)
            dialog_control(s, d, "IDC_CAL_VALIDATE", timeout=30)

            def measured(l):
                w = next((w for w in l.windows() if w["xid"] == d["xid"]), None)
                hits = find(w, id=IDS["IDC_CAL_MEASURED"]) if w else []
                text = plain(hits[0].get("text", "")) if hits else ""
                try:
                    return float(text.replace(",", ".")) > 0 and text
                except ValueError:
                    return False
            height = s.wait("a step height measured", measured, timeout=10)
            s.shot("zolystep-calibration-step")
            edit = dialog_control(s, d, "IDC_CAL_EXPECTED")
            s.click(edit)
            s.key("ctrl+a")
            s.type(height)
            s.click(dialog_control(s, d, "IDC_CAL_VALIDATE"))
            s.wait("the magnification lamp green", lambda l: lamp_green(d, "IDC_T2_MAGNIFICATION_LAMP"), timeout=10)
            s.shot("zolystep-calibration-green")
            close_dialog(s, d, "IDCANCEL")
    finally:
        sim.terminate()
        sim.wait(timeout=10)
