#!/usr/bin/env python3
"""Names every way of opening a file for writing in a source tree that bypasses the output layer.

    check_writes.py [--src DIR] [--allowed FILE]

Every file the program writes goes through the output layer (platform/core/OutputFiles.cpp), which
checks the name, writes beside it and renames over it only when complete. Anything else that opens,
creates or replaces a file by its name is refused: fopen/fdopen/freopen with a mode that writes ("w",
"a" or "+"), open/openat/creat with O_WRONLY, O_RDWR, O_CREAT, O_TRUNC or O_APPEND, a QFile or other
device opened WriteOnly, ReadWrite, Append or Truncate (a QBuffer in memory is no file), std::ofstream
and std::fstream, QSaveFile, a picture or PDF writer given a file name (QImage/QPixmap save, QPdfWriter,
setOutputFileName, EGifOpenFileName), and rename, renameat, renameat2, std::filesystem::rename and
QFile::rename. Tests (tests/, fuzz/, testkit/) and their shared helpers are left out. A device opened over a descriptor the layer made
("...Descriptor()") is the layer's. A file of the allowed table (one path under
the tree a line, "#" and what follows a comment) may do so. Comments and string literals are not read.

Exits 1 and prints "file:line: <what> outside the output layer" for each; 0 when there is none. An
allowed file that no longer holds such a write is named too ("file: allowed but writes only through
the output layer"), so the table only shrinks.
"""
import argparse
import os
import re
import sys

SKIPPED = {"tests", "fuzz", "testkit", "tests_common"}
LAYER = {"platform/core/OutputFiles.cpp"}

WRITE_MODE = re.compile(r'"[rwa]b?\+?b?t?[^"]*"')
CHECKS = [
    ("fopen for writing", re.compile(r'\b(?:std::)?(?:_w?fopen|fopen64|fopen|freopen|fdopen|_tfopen)\s*\((?P<args>[^;]*)')),
    ("open for writing", re.compile(r'(?<![\w.>])(?:::)?(?:open|open64|openat|creat)\s*\((?P<args>[^;]*)')),
    ("a device opened for writing", re.compile(r'(?P<obj>[\w\]\)]+)\s*(?:\.|->)\s*open\s*\((?P<args>[^;]*QIODevice::(?:WriteOnly|ReadWrite|Append|Truncate)[^;]*)')),
    ("std::ofstream", re.compile(r'\b(?:std::)?(?:w?ofstream|w?fstream|basic_ofstream|basic_fstream)\b')),
    ("QSaveFile", re.compile(r'\bQSaveFile\b')),
    ("a picture saved by its name", re.compile(r'(?:\.|->)save\s*\(\s*(?!&)(?P<args>[^;]*)')),
    ("a PDF written by its name", re.compile(r'\bnew\s+QPdfWriter\s*\(\s*(?!&)(?P<pdf>[^;)]*)\)|\bsetOutputFileName\s*\(')),
    ("a GIF written by its name", re.compile(r'\bEGifOpenFileName\s*\(')),
    ("rename over a name", re.compile(r'(?<![\w.>])(?:::|std::|std::filesystem::|fs::|QFile::|QDir\(\)\.)?(?:rename|renameat|renameat2)\s*\(')),
]
OPEN_WRITES = re.compile(r'\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b')
QBUFFER = re.compile(r'\bQBuffer\s*\*?\s*(\w+)')
DEVICE = re.compile(r'\b(?:QFile|QIODevice|QBuffer)\s*\*\s*(\w+)')
PREPROCESSOR = re.compile(r'^[ \t]*#.*$', re.M)


TOKENS = re.compile(r'R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)"|//[^\n]*|/\*(?:.|\n)*?\*/|'
                    r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
MODE = re.compile(r"[rwabt+x]{1,4}")
# A file that names none of these opens nothing for writing: it is not read closer.
CANDIDATE = re.compile(r"open|creat|fstream|QSaveFile|save|QPdfWriter|setOutputFileName|EGifOpenFileName|rename")


def strip(text):
    """The text with comments and string and character literals blanked (line breaks kept); a string
    literal that could be an fopen mode is kept as it is."""
    def blank(m):
        token = m.group(0)
        if token.startswith('"') and MODE.fullmatch(token[1:-1]):
            return token
        if token.startswith(("'", '"')):
            return token[0] + " " * (len(token) - 2) + token[-1]
        return "".join("\n" if ch == "\n" else " " for ch in token)
    return TOKENS.sub(blank, text)


def sources(src):
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".hpp", ".inl", ".c")):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


def findings(text):
    if not CANDIDATE.search(text):
        return []
    code = PREPROCESSOR.sub(lambda m: " " * len(m.group(0)), strip(text))
    buffers = set(QBUFFER.findall(code))
    devices = set(DEVICE.findall(code))
    found = []
    for what, pattern in CHECKS:
        for m in pattern.finditer(code):
            args = m.groupdict().get("args") or ""
            if what == "fopen for writing":
                if "Descriptor()" in args[:_close(args)]:
                    continue
                modes = re.findall(r'"([^"]*)"', args)
                if not modes or not any(ch in modes[-1] for ch in "wa+"):
                    continue
            elif what == "open for writing":
                # creat() always writes; open() when its flags do.
                if "creat" not in m.group(0).split("(")[0] and not OPEN_WRITES.search(args[:_close(args)]):
                    continue
            elif what == "rename over a name":
                # A rename that never replaces a name is a move, not a write.
                if "RENAME_NOREPLACE" in code[m.end():m.end() + _close(code[m.end():])]:
                    continue
            elif what == "a device opened for writing":
                # A buffer in memory, or a device over a descriptor the layer made.
                if m.group("obj") in buffers or "Descriptor()" in args[:_close(args)]:
                    continue
            elif what == "a picture saved by its name":
                # Saving into a device (a buffer, an open QFile) passes its address; a settings or document
                # save() takes no name.
                first = args.split(",")[0].strip()
                if not first or first.startswith(")") or first.startswith("&"):
                    continue
                if not re.search(r'QString|path|Path|name|Name|file|File|dir', first):
                    continue
            elif what == "a PDF written by its name":
                pdf = m.group("pdf")
                if pdf is not None and (pdf.strip().startswith("&") or pdf.strip() in devices):
                    continue
            line = code.count("\n", 0, m.start()) + 1
            found.append((line, what))
    return sorted(set(found))


def _close(args):
    """The length of the call's own argument list in args (up to its closing parenthesis)."""
    depth = 0
    for k, ch in enumerate(args):
        if ch == "(":
            depth += 1
        elif ch == ")":
            if depth == 0:
                return k
            depth -= 1
    return len(args)


def read_allowed(path):
    allowed = set()
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if words:
                    allowed.add(words[0])
    return allowed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", default=os.path.join(here, "..", "..", "src"))
    parser.add_argument("--allowed", default=os.path.join(here, "allowed.txt"))
    args = parser.parse_args()
    allowed = read_allowed(args.allowed)
    problems = []
    for rel in sources(args.src):
        if rel in LAYER:
            continue
        with open(os.path.join(args.src, rel), encoding="utf-8", errors="surrogateescape") as f:
            found = findings(f.read())
        if rel in allowed:
            if not found:
                problems.append(f"{rel}: allowed but writes only through the output layer")
            continue
        problems.extend(f"{rel}:{line}: {what} outside the output layer" for line, what in found)
    for rel in sorted(allowed):
        if not os.path.exists(os.path.join(args.src, rel)):
            problems.append(f"{rel}: allowed but not in the tree")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
