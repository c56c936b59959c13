#!/usr/bin/env python3
"""Refuses a way of replacing or closing the document that the table of replacing paths does not
know (src/document/DocumentReplacing.cpp), and an asking path that clears the modified flag before
it has asked: the unsaved work would go with no question.

Every call of a function that replaces the document's contents, made outside the platform layer and
the tests, lies in a function the table names; in a function whose law is ASKS, ASKS_SAVE or BATCH,
nothing clears the modified flag before the question (SaveModified, which a run answers itself, or
the message that asks to save the template) has been asked. Run with --src <the src folder>."""

import argparse
import os
import re
import sys

REPLACING = re.compile(r"\b(OpenDocumentFile|OnOpenDocument|OnNewDocument|OnFileNewWithDefaultMasterPage|"
                       r"OnFileNewFromMasterPage|OpenDocumentForCommands|OpenDocumentWithOperator|OnFileNew|"
                       r"BuildSourceStudiableList)\s*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "else", "catch", "do", "case", "sizeof", "delete", "new"}
# A function's head: its name before the parameters, the body opening on this line or a later one.
HEAD = re.compile(r"^(\s{0,2})(?:[\w:<>,\*&~]+\s+)*?\**&?([A-Za-z_~][\w:~]*)\s*\([^;]*$")
ROW = re.compile(r'\{\s*"([\w:~]+)"\s*,\s*[\w|]+\s*,\s*(?:u"\w*"|nullptr)\s*,\s*EReplacingLaw::(\w+)\s*\}')
ASKED = re.compile(r"\bSaveModified\s*\(|IDS_SAVE_CURRENT_DOCUMENT|51059")
CLEARED = re.compile(r"\bSetModifiedFlag\s*\(\s*FALSE\s*\)")


def strip_comment(line):
    return line.split("//", 1)[0]


def function_heads(lines):
    """(line index, name) of every function head of a file, in order."""
    heads = []
    for i, raw in enumerate(lines):
        line = strip_comment(raw)
        m = HEAD.match(line)
        if not m or line.rstrip().endswith(";") or line.strip().startswith(("}", "#", "return", "else")):
            continue
        name = m.group(2)
        if name.split("::")[-1] in KEYWORDS or name in ("ON_COMMAND", "ON_UPDATE_COMMAND_UI"):
            continue
        end = line.rstrip()
        # At the margin a head may run over lines; indented, only a method written in its class.
        if m.group(1) and not (end.endswith("{") and ")" in end):
            continue
        if not m.group(1) and not (end.endswith("{") or end.endswith(",") or end.endswith(")")):
            continue
        heads.append((i, name, len(m.group(1))))
    return heads


def enclosing(heads, index):
    found = None
    for i, name, indent in heads:
        if i > index:
            break
        found = (i, name)
    return found


def table(src):
    with open(os.path.join(src, "document", "DocumentReplacing.cpp"), encoding="utf-8") as f:
        rows = ROW.findall(f.read())
    if not rows:
        raise SystemExit("no rows read from DocumentReplacing.cpp")
    return {name: law for name, law in rows}


def check(src):
    laws = table(src)
    faults = []
    for folder, dirs, files in os.walk(src):
        rel = os.path.relpath(folder, src)
        parts = rel.split(os.sep)
        if parts[0] == "platform" or "tests" in parts or "fuzz" in parts:
            dirs[:] = []
            continue
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            heads = function_heads(lines)
            for i, raw in enumerate(lines):
                line = strip_comment(raw)
                for m in REPLACING.finditer(line):
                    head = enclosing(heads, i)
                    if head and head[0] == i and head[1].split("::")[-1] == m.group(1):
                        continue  # the definition itself
                    where = head[1] if head else "?"
                    short = where.split("::")[-1]
                    law = laws.get(where) or laws.get(short)
                    if law is None:
                        faults.append(f"{os.path.relpath(path, src)}:{i + 1}: {m.group(1)} in {where}, "
                                      f"which the table of replacing paths does not name")
                        continue
                    if law in ("ASKS", "ASKS_SAVE", "BATCH") and m.group(1) != "BuildSourceStudiableList":
                        body = [strip_comment(x) for x in lines[head[0]:i + 1]]
                        asked = next((k for k, x in enumerate(body) if ASKED.search(x)), None)
                        cleared = next((k for k, x in enumerate(body) if CLEARED.search(x)), None)
                        if cleared is not None and (asked is None or cleared < asked):
                            faults.append(f"{os.path.relpath(path, src)}:{head[0] + cleared + 1}: {where} clears "
                                          f"the modified flag before it asks to save")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    faults = check(ap.parse_args().src)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
