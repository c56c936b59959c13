"""Operators that change a studiable's kind or combine studiables: series, discs, pairs."""

import math
import time

from harness import StepFailed
from .steps import *  # noqa: F401,F403


def resample_mirror_extract(s):
    """A surface opened, then Operators > Resampling..., Symmetries... and Profile extraction...: each
    opens its dialog over the main window, and its OK adds the result to the bank."""
    open_surface(s, "resampled", 60, 40)
    operator_dialog_command(s, "ID_OP_RESAMPLING", "Operator: Resampling", "Resampled")
    operator_dialog_command(s, "ID_OP_SYMMETRIES", "Operator: Surface Symmetries", "Mirrored")
    operator_dialog_command(s, "ID_OP_PROFILE_EXTRACTION", "Operator: Profile Extraction from a Surface",
                            "Extracted profile")
    s.shot("bank-resample-mirror-extract")


def series_conversions(s):
    """A surface opened, then Operators > Convert into a series of profiles..., Profile Shifting on the
    series it gives, and the conversion back into a surface: each opens its dialog over the main window and its OK
    adds the result to the bank."""
    open_surface(s, "rows", 60, 40)
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    # Its dialog shows the series with the area band and the shifted series under it.
    operator_dialog_command(s, "ID_OP_PROFILE_SHIFTING", "Operator: Profile Shifting", "Shifted series")
    operator_dialog_command(s, "ID_OP_SERIES_TO_SURFACE",
                            "Operator : Conversion of a Series of Profiles into a Surface", "Converted to a surface")
    s.shot("bank-series-conversions")


def series_addition(s):
    """Two surfaces opened, then Operators > Create a series of surfaces...: its dialog opens over the main
    window with both surfaces on offer and the current one in the series; Escape closes it and the bank
    keeps its two rows."""
    open_surface(s, "rows", 40, 30)
    open_surface_file(s, "columns", 40, 30)
    title = "Operator: Add surfaces in a series"
    with step(s, f"Operators > ID_OP_CREATE_SURFACE_SERIES opens \"{title}\"; Escape adds nothing"):
        count = len(bank_rows(s))
        before = {w["xid"] for w in s.listing().windows()}
        s.choose("Operators", "ID_OP_CREATE_SURFACE_SERIES")
        d = new_top_level(s, before, f"the dialog {title!r}")
        s.check(d.get("title") == title, f"the dialog is titled {d.get('title')!r}")
        main = s.listing().window(regex=MAIN)
        s.check(main is not None and transient_for(d["xid"]) == int(main["xid"], 0),
                f"the dialog {title!r} is not transient for the main window")
        s.shot("series-addition-dialog")
        s.key("Escape")
        s.wait_gone(f"the dialog {title!r}", lambda l: any(w["xid"] == d["xid"] for w in l.windows()))
        s.check(len(bank_rows(s)) == count, f"the bank changed: {bank_rows(s)}")


def disc_dialogs(s):
    """A surface opened and made a disc, then on the disc Operators > Resampling ... and Convert into
    a surface, and on a second disc Profile extraction ...: each opens its dialog over the main window
    and its OK adds the result to the bank."""
    open_surface(s, "textured", 60, 60)
    to_disc(s)
    operator_dialog_command(s, "ID_OP_DISC_RESAMPLING", "Operator: Disc Resampling", "Resampled")
    operator_dialog_command(s, "ID_OP_DISC_TO_SURFACE", "Conversion of a disc",
                            "Meridians of Disc converted to a Surface")
    to_disc(s)
    operator_dialog_command(s, "ID_OP_DISC_PROFILE_EXTRACTION", "Operator: Profile extraction from a disc ...",
                            "Extracted profile")
    s.shot("bank-disc-dialogs")


def combine_dialogs(s):
    """Two surfaces opened, then each command that combines studiables of the bank through its dialog:
    the surface subtraction after a move and the automatic detection, the intercorrelation, the
    patching of the surfaces loaded from disc; then two profiles opened, the second found in the first
    by the profile subtraction, and the join of two profiles. Each OK adds its row to the bank window."""
    def wave(shift):
        return lambda i, j: 0.5 * math.sin(0.4 * (i + shift)) * math.cos(0.3 * j) + ((i + shift) * 7 % 11) * 0.02
    start_to_main(s)
    open_surface_file(s, "first", 40, 30, wave(0))
    open_surface_file(s, "second", 40, 30, wave(3))

    def subtraction(d):
        s.click(dialog_control(s, d, "IDC_SUB_RIGHT"))
        s.click(dialog_control(s, d, "IDC_SUB_AUTOMATIC"))

    def patching(d):
        s.click(dialog_control(s, d, "IDC_PATCH_ALL_FROM_DISC"))

    def previous_b(d):
        """Profile B: the row before the current one, picked in its list."""
        s.click(dialog_control(s, d, "IDC_PAIR_LIST_B"))
        time.sleep(0.3)
        s.key("Up", "Return")
        time.sleep(0.3)

    def profiles(d):
        previous_b(d)
        s.click(dialog_control(s, d, "IDC_PAIR_AUTOMATIC"))

    def join(d):
        previous_b(d)
        s.click(dialog_control(s, d, "IDC_PAIR_TEMPLATE_DETECTION"))

    steps = [("ID_OP_SURFACE_SUBTRACTION", "Operator: Surface subtraction", "Subtracted", subtraction),
             ("ID_OP_INTERCORRELATION", "Operator: Surface intercorrelation", "Intercorrelation", None),
             ("ID_OP_SURFACE_PATCHING", "Operator: Surface patching", "Patched", patching),
             ("ID_OP_PROFILE_SUBSTRACTION", "Operator: Profile substraction", "Subtracted", profiles),
             ("ID_OP_JOIN_TWO_PROFILES", "Operator: Join two profiles", "Joined", join)]
    for command, title, name, act in steps:
        if command == "ID_OP_PROFILE_SUBSTRACTION":
            for profile, shift in (("profile", 0), ("shifted", 40)):
                open_surface_file(s, profile, 200, 1, lambda i, j, k=shift: 0.3 * math.sin(0.13 * (i + k)) + ((i + k) * 7 % 11) * 0.01)
        with step(s, f"Operators > {command} opens \"{title}\"; OK adds a row \"{name}\""):
            count = len(bank_rows(s))
            before = {w["xid"] for w in s.listing().windows()}
            s.choose("Operators", command)
            answer_operator_dialog(s, before, title, "combine-" + command.lower(), key=None,
                                   act=(lambda d, act=act: act(d)) if act else None)
            s.wait("one more row in the bank window", lambda l: len(bank_rows(s)) == count + 1)
            rows = bank_rows(s)
            s.check(name in rows[-1], f"the last row is not \"{name}\": {rows}")
    s.shot("bank-combine")


def series_extraction(s):
    """A wavy surface opened and converted into a series of profiles, then Operators > Extract profiles
    from the series...: its dialog opens over the main window with the series preview and Return adds
    the first profile; a second surface opened, both made a series of surfaces, then Extract surfaces
    from the series...: Return adds the first surface."""
    open_surface(s, "waves", nx=80, ny=12, height=lambda i, j: 0.2 * math.sin(i / 6.0 + j) + 0.05 * j)
    operator_dialog_command(s, "ID_OP_SURFACE_TO_PROFILE_SERIES",
                            "Operator: Conversion of a Surface into a Series of Profiles", "Converted to a series")
    operator_dialog_command(s, "ID_OP_SERIES_PROFILE_EXTRACTION", "Operator: Profile extraction from a series",
                            "Profile 1")
    open_surface_file(s, "rows", 40, 30)
    def two_surfaces(s, before):
        """The surface on offer copied once more into the series, then OK."""
        d = dialog_titled(s, before, "Operator: Add surfaces in a series")
        s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        try:
            dialog_control(s, d, "IDOK", timeout=4.0)
        except StepFailed:
            # On a busy machine the first click can land before the button takes input.
            s.click(dialog_control(s, d, "IDC_SPA_COPY"))
        close_dialog(s, d)
    run_operator_commands(s, [("ID_OP_CREATE_SURFACE_SERIES", ["Added/Deleted surface(s) from a series"], two_surfaces)])
    operator_dialog_command(s, "ID_OP_SURFACE_EXTRACTION", "Operator: Surface extraction from a series", "Surface 1")
    s.shot("bank-series-extraction")
