#!/usr/bin/env python3
"""Refuses an angle shown with the plain number format: a value followed by a degree sign goes through
FormatAngleWithPrefs, which rounds it to the decimals its digits take on a whole degree, so that an
angle of nearly nothing reads 0 rather than 7.15e-05 in a frame, a table or a dialog; a number whose
unit comes in a variable that may be degrees goes through FormatNumberInUnitWithPrefs. An entry field
that the resource script labels in degrees (a "°" after it, or a label ending in "(°)" before it) is
written through FormatAngleEntry (or FormatAngleWithPrefs): the field's own text, a member edit
subclassed or exchanged with it, and the dialog data exchange of a real number with it.

Run with --src <the src folder>."""

import argparse
import os
import re
import sys

# The number formats a frame's text is written with, and a degree sign (or a name that holds one)
# appended to what they give.
PLAIN = re.compile(r"\b(FormatDisplayValue|FormatNumberWithPrefs)\s*\(")
DEGREE = re.compile(r'\)\s*\+\s*(u"\\u00[bB]0|u"\u00b0|kDegree\b|kStepDegreeUnit\b|degrees\b)')
# A unit that comes in a variable, which may be degrees: one appended straight after the number (as a
# degree sign is, where a length takes a blank), and a result's or a measurement's own unit.
VARIABLE_UNIT = re.compile(r'\)\s*\+\s*(\w*[uU]nit\b(?!\s*\()|u" "\s*\+\s*(\w+\s*(->|\.)\s*)?m_strUnit\b)')


def plain_angle(line):
    """The format's name when the line appends a degree sign to a plainly formatted number."""
    for m in PLAIN.finditer(line):
        # The call's closing parenthesis, then what follows it.
        depth, k = 0, m.end() - 1
        while k < len(line):
            depth += {"(": 1, ")": -1}.get(line[k], 0)
            if depth == 0:
                break
            k += 1
        if k < len(line) and (DEGREE.match(line, k) or VARIABLE_UNIT.match(line, k)):
            return m.group(1)
    return None


ANGLE_FORMATS = re.compile(r"\b(FormatAngleEntry|FormatAngleWithPrefs|FormatNumberInUnitWithPrefs)\s*\(")
EDIT = re.compile(r'^\s*EDITTEXT\s+(\w+)')
DEGREE_AFTER = re.compile(r'^\s*LTEXT\s+"\u00b0"')
DEGREE_LABEL = re.compile(r'^\s*LTEXT\s+"[^"]*\(\u00b0\)"')


def angle_fields(script):
    """The ids of the entry fields the resource script labels in degrees."""
    with open(script, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    ids = set()
    for i, line in enumerate(lines):
        m = EDIT.match(line)
        if m and ((i + 1 < len(lines) and DEGREE_AFTER.match(lines[i + 1])) or (i > 0 and DEGREE_LABEL.match(lines[i - 1]))):
            ids.add(m.group(1))
    return ids


def field_writes(text, ids):
    """(line number, line, what) of each write of an angle field's text in a source that is not an angle
    format: SetDlgItemText on the id, a text or number set on a member bound to it, and the exchange
    of a real number (an integer shows no power of ten) other than its reading."""
    lines = [l.split("//", 1)[0] for l in text.splitlines()]
    members = set()
    for line in lines:
        for i in ids:
            for m in re.finditer(r"(\w+)\.SubclassDlgItem\s*\(\s*" + i + r"\b", line):
                members.add(m.group(1))
            for m in re.finditer(r"DDX_Control\s*\(\s*\w+\s*,\s*" + i + r"\s*,\s*(\w+)", line):
                members.add(m.group(1))
    found = []
    for n, line in enumerate(lines, 1):
        for i in ids:
            if re.search(r"\bSetDlgItemText\s*\(\s*" + i + r"\b", line) and not ANGLE_FORMATS.search(line):
                found.append((n, line, f"SetDlgItemText({i})"))
            m = re.search(r"\bDDX_Text\s*\(\s*\w+\s*,\s*" + i + r"\s*,\s*([\w.>-]+)", line)
            # Only reading, right under the test of the exchange's direction.
            reading = n >= 2 and re.search(r"\bif\s*\(\s*\w+\s*->\s*m_bSaveAndValidate\s*\)\s*\{?\s*$", lines[n - 2])
            if m and not reading and not re.search(r"\bm_n\w*$", m.group(1)):
                found.append((n, line, f"DDX_Text({i}, {m.group(1)})"))
        for member in members:
            if re.search(r"\b" + member + r"\s*\.\s*(SetDouble|SetWindowText\w*)\s*\(", line) and not ANGLE_FORMATS.search(line):
                found.append((n, line, f"{member} (the field's member)"))
    return found


def check(src):
    faults = []
    ids = angle_fields(os.path.join(src, "wendrel.rc"))
    for root, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "testkit")]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for n, line in enumerate(text.splitlines(), 1):
                found = plain_angle(line.split("//", 1)[0])
                if found:
                    faults.append(f"{os.path.relpath(path, src)}:{n}: an angle written with {found}: "
                                  "FormatAngleWithPrefs rounds it as the table's other numbers")
            for n, line, what in field_writes(text, ids):
                faults.append(f"{os.path.relpath(path, src)}:{n}: an entry field in degrees written otherwise ({what}): "
                              "FormatAngleEntry gives the text the computation reads back")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True)
    src = parser.parse_args().src
    faults = check(src)
    for f in faults:
        print(f)
    print(f"{len(faults)} angle{'s' if len(faults) != 1 else ''} written with the plain number format")
    if not angle_fields(os.path.join(src, "wendrel.rc")):
        print("the resource script labels no entry field in degrees: the check no longer finds them")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
