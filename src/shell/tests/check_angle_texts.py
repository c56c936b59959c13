#!/usr/bin/env python3
"""Refuses an angle shown with the plain number format: a value followed by a degree sign goes through
FormatAngleWithPrefs, which rounds it to the decimals its digits take on a whole degree, so that an
angle of nearly nothing reads 0 rather than 7.15e-05 in a frame, a table or a dialog.

Run with --src <the src folder>."""

import argparse
import os
import re
import sys

# The number formats a frame's text is written with, and a degree sign (or a name that holds one)
# appended to what they give.
PLAIN = re.compile(r"\b(FormatDisplayValue|FormatNumberWithPrefs)\s*\(")
DEGREE = re.compile(r'\)\s*\+\s*(u"\\u00[bB]0|u"\u00b0|kDegree\b|kStepDegreeUnit\b|degrees\b)')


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
        if k < len(line) and DEGREE.match(line, k):
            return m.group(1)
    return None


def check(src):
    faults = []
    for root, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "testkit")]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    found = plain_angle(line.split("//", 1)[0])
                    if found:
                        faults.append(f"{os.path.relpath(path, src)}:{n}: an angle written with {found}: "
                                      "FormatAngleWithPrefs rounds it as the table's other numbers")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True)
    faults = check(parser.parse_args().src)
    for f in faults:
        print(f)
    print(f"{len(faults)} angle{'s' if len(faults) != 1 else ''} written with the plain number format")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
