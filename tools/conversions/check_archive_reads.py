#!/usr/bin/env python3
"""Names every id or count read from an archive that does not go through CArchive::ReadInRange.

    check_archive_reads.py [--src DIR] [--allowed FILE] [--list]

An id or a count read from a file or a document is checked on both sides where it is read: a frame id
of INT_MIN passed a check of its upper bound alone and overflowed when it was negated. So every integer
an archive holds as an id or a count is read with ar.ReadInRange(lo, hi), which refuses a value below lo
or above hi; counts of the wire format's own (ReadCount, ReadCountChecked) are unsigned and checked
against the bytes that remain.

The reads are found in the code: a name assigned an integer helper's read of an archive (n =
ReadLong(ar)), and every chain of ">>" on an archive (a parameter or member declared
CArchive, or the usual names ar, m_ar) is split into its operands, and an operand whose name says it is
an id or a count (Count, Id, ID, Number, Nb..., Items, Members, Rows, Columns, Channels, Points,
Elements, Entries, Index, Lines, after the m_ and type prefixes; not a real, a flag or a string by its prefix)
is such a read. Tests (tests/, fuzz/, testkit/) are left out; comments and string literals are not read.

The allowed table holds "path | name | reason" lines ("#" starts a comment): a read of that name in that
file that is bounded otherwise (a value only compared, a schema the code switches on). An entry that
allows no read is named, so the table only shrinks.

Exits 1 and prints "file:line: <name> read from an archive as an id or a count without ReadInRange" for
each; 0 when there is none. --list prints every such read found and exits 0.
"""
import argparse
import os
import re
import sys

SKIPPED = {"tests", "fuzz", "testkit", "tests_common"}
# The archive layer itself reads its counts and tags.
LAYER = {"platform/core/Archive.cpp", "platform/core/Archive.h"}

TOKENS = re.compile(r'R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)"|//[^\n]*|/\*(?:.|\n)*?\*/|'
                    r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
PREPROCESSOR = re.compile(r'^[ \t]*#.*$', re.M)
ARCHIVE_DECL = re.compile(r'\bCArchive\s*[&*]\s*(\w+)')
# What a name says once its m_ and type prefixes are gone.
PREFIX = re.compile(r'^(?:m_)?(?:n|dw|w|l|ul|i|u|by|nb|s)?(?=[A-Z])')
NOT_INTEGER = re.compile(r'^(?:m_)?(?:d|f|b|str|sz|psz|p|rgb|clr|show|with|has|is|use)[A-Z]')
COUNT_OR_ID = re.compile(r'(?:Count|Counts|Id|ID|Ids|Number|Items|Members|Rows|Columns|Cols|Channels|Points|'
                         r'Elements|Entries|Index|Indices|Lines)$|^(?:count|id|number|items|members|rows|columns|'
                         r'channels|points|index|Nb[A-Z]\w*|nb[A-Z]\w*)$')


def strip(text):
    def blank(m):
        token = m.group(0)
        if token.startswith(("'", '"')):
            return token[0] + " " * (len(token) - 2) + token[-1]
        return "".join("\n" if ch == "\n" else " " for ch in token)
    return PREPROCESSOR.sub(lambda m: " " * len(m.group(0)), TOKENS.sub(blank, text))


def sources(src):
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".hpp", ".inl")):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


def is_count_or_id(name):
    if NOT_INTEGER.match(name):
        return False
    rest = PREFIX.sub("", name, count=1)
    return bool(COUNT_OR_ID.search(rest)) or bool(COUNT_OR_ID.search(name))


def _operand_end(code, at):
    """Where the operand starting at `at` ends: the next >>, or ; , ) at depth 0."""
    depth = 0
    k = at
    while k < len(code):
        ch = code[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            if depth == 0:
                return k
            depth -= 1
        elif depth == 0 and (ch in ";," or code.startswith(">>", k)):
            return k
        k += 1
    return k


def reads(text):
    """(line, name) of every operand of a >> chain on an archive whose name says id or count."""
    code = strip(text)
    names = {"ar", "m_ar"} | set(ARCHIVE_DECL.findall(code))
    start = re.compile(r'(?<![\w.>])(?:\*this|' + "|".join(sorted(map(re.escape, names))) + r')\s*>>')
    found = []
    for m in start.finditer(code):
        if "*this" in m.group(0) and "CArchive" not in code:
            continue
        at = m.end()
        while True:
            end = _operand_end(code, at)
            operand = code[at:end].strip()
            # The operand's own name: the last identifier of a member access or an element.
            operand = re.sub(r'\[[^\]]*\]', '', operand)
            ids = re.findall(r'[A-Za-z_]\w*', operand)
            if ids and re.fullmatch(r'[\w.\->()\s*&:]*', operand) and "(" not in operand:
                name = ids[-1]
                if is_count_or_id(name):
                    found.append((code.count("\n", 0, at) + 1, name))
            if not code.startswith(">>", end):
                break
            at = end + 2
    return found


# An integer helper's read assigned to a name: n = ReadLong(ar), m_n = static_cast<int>(ReadSummaryLong(ar)).
HELPER_READ = re.compile(r'(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*=\s*(?:static_cast<[\w:]+>\(\s*)?'
                         r'(?:[\w:]+::)?Read(?:Long|DWord|Dword|Word|Int|Short|Summary\w*|U8|U16|U32|I16|I32)\w*'
                         r'\s*\(\s*(?P<archive>\w+)\s*[,)]')


def helper_reads(text):
    code = strip(text)
    names = {"ar", "m_ar"} | set(ARCHIVE_DECL.findall(code))
    return [(code.count("\n", 0, m.start()) + 1, m.group("name")) for m in HELPER_READ.finditer(code)
            if m.group("archive") in names and is_count_or_id(m.group("name"))]


def read_allowed(path):
    entries = []
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = "" if line.lstrip().startswith("#") else line.strip()
                if not text:
                    continue
                fields = [x.strip() for x in text.split("|")]
                entries.append((number, fields[0].removeprefix("src/"), fields[1] if len(fields) > 1 else "",
                                len(fields) == 3 and all(fields)))
    return entries


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", default=os.path.join(here, "..", "..", "src"))
    parser.add_argument("--allowed", default=os.path.join(here, "archive_reads.txt"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    entries = read_allowed(args.allowed)
    problems = [f"{args.allowed}:{n}: not \"path | name | reason\"" for n, _, _, ok in entries if not ok]
    used = set()
    count = 0
    for rel in sources(args.src):
        if rel in LAYER:
            continue
        with open(os.path.join(args.src, rel), encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        if ">>" not in text and "Read" not in text:
            continue
        for line, name in sorted(set(reads(text)) | set(helper_reads(text))):
            count += 1
            allowed = [n for n, p, nm, ok in entries if ok and p == rel and nm == name]
            used.update(allowed)
            if args.list:
                print(f"src/{rel}:{line}: {'allowed' if allowed else 'raw'}: {name}")
            elif not allowed:
                problems.append(f"src/{rel}:{line}: {name} read from an archive as an id or a count without ReadInRange")
    if not args.list:
        for n, p, nm, ok in entries:
            if ok and n not in used:
                problems.append(f"{args.allowed}:{n}: src/{p} | {nm}: allows no read")
    for p in problems:
        print(p)
    print(f"{count} ids and counts read from archives outside ReadInRange")
    return 1 if problems and not args.list else 0


if __name__ == "__main__":
    sys.exit(main())
