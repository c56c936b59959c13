#!/usr/bin/env python3
"""The places the program reads beside itself are one for every test binary of the build: a test or a
benchmark puts nothing there, changes nothing and takes nothing away but through QProgramFolderSpan
(tools/testsupport/ProgramFolderSpan.h), which holds the lock for its span and leaves nothing behind.
Names each line of a test source that writes to such a place otherwise: a line that reaches one of the
program's folder functions (or a name given from one, in the same file) and opens, makes, copies, moves
or removes there.

    check_program_folder_writes.py --root <source root> [<file or folder>...]
"""
import argparse
import os
import re
import sys

# The program's own folder and the places it derives from it.
ROOTS = re.compile(
    r"\b(?:QGetProgramFolder|GetModuleFileName|GetProgramFolder|TemplateFolder|GetAddonMenuFolder|"
    r"GetAddonScriptFolder|GetZ42TemplateFolder|GetZ42TemplatePath|GetMaterialsFolder)\s*\(")
# What makes, changes or removes a file or a folder.
WRITES = re.compile(
    r"\bofstream\b|\bfopen\s*\(|\bcreate_director(?:y|ies)\s*\(|\bremove(?:_all)?\s*\(|\brename\s*\(|"
    r"\bcopy(?:_file)?\s*\(|\bpermissions\s*\(|\bresize_file\s*\(|\bcreate_(?:hard|directory_)?symlink\s*\(|"
    r"\b(?:CreateDirectory|RemoveDirectory|DeleteFile|MoveFile|MoveFileEx|CopyFile)\s*\(|"
    r"\b(?:unlink|mkdir|creat|truncate)\s*\(|\bQFile\b|\bmkpath\s*\(")
# A name declared or set from the statement's value: `T name(...)`, `T name = ...`, `name = ...`.
ASSIGNED = re.compile(r"^\s*(?:const\s+)?(?:[\w:<>]+\s*[&*]?\s+)?(\w+)\s*=(?!=)")
CONSTRUCTED = re.compile(r"^\s*(?:const\s+|static\s+)*[\w:<>]+\s*[&*]?\s+(\w+)\s*[({]")
# Pictures a test leaves for a reviewer, in the build's picture folder: the program reads nothing there.
PICTURES = re.compile(r'"pictures"')
SPAN_HEADER = "ProgramFolderSpan.h"
SOURCES = (".cpp", ".h", ".hpp", ".cc")


def test_sources(root, given):
    places = given or [os.path.join(root, "src"), os.path.join(root, "bench")]
    for place in places:
        if os.path.isfile(place):
            yield place
            continue
        for folder, _, files in os.walk(place):
            inside = os.path.relpath(folder, root).split(os.sep)
            if "bench" not in inside[:1] and not any(p.startswith("tests") for p in inside):
                continue
            for name in sorted(files):
                if name.endswith(SOURCES) and name != SPAN_HEADER:
                    yield os.path.join(folder, name)


def code_of(line):
    line = re.sub(r'"(?:[^"\\]|\\.)*"', lambda m: '"pictures"' if m.group(0) == '"pictures"' else '""', line)
    return line.split("//", 1)[0]


def statements(text):
    """The statements of a source with the line each begins on: a line that does not end one goes on."""
    start, parts = 0, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = code_of(raw)
        if not parts:
            start = number
        parts.append(line.strip())
        if not line.strip() or line.lstrip().startswith("#") or line.rstrip().endswith((";", "{", "}")):
            yield start, " ".join(parts)
            parts = []
    if parts:
        yield start, " ".join(parts)


def faults_in(path, text):
    found = []
    tainted = set()
    for number, line in statements(text):
        reaches = bool(ROOTS.search(line)) or any(re.search(r"\b%s\b" % re.escape(n), line) for n in tainted)
        if not reaches or PICTURES.search(line):
            continue
        if WRITES.search(line):
            found.append(f"{path}:{number}: writes beside the program outside QProgramFolderSpan: {line[:100]}")
            continue
        named = ASSIGNED.match(line) or CONSTRUCTED.match(line)
        if named:
            tainted.add(named.group(1))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("places", nargs="*")
    args = parser.parse_args()
    found = []
    count = 0
    for path in test_sources(args.root, args.places):
        with open(path, encoding="utf-8", errors="replace") as f:
            found += faults_in(os.path.relpath(path, args.root), f.read())
        count += 1
    if count == 0:
        print("no test sources found under " + args.root)
        return 1
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
