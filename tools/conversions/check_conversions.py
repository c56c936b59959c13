#!/usr/bin/env python3
"""Names every conversion of a real to an integer in the program's code that does not go through the
saturating helpers.

    check_conversions.py --build DIR [--src DIR] [--bounded FILE] [--jobs N] [--list]

A real converted to an integer out of its range is undefined, and the real may come from a file, a stored
document, a hostile setting, an instrument or a user's entry; the standard's roundings to an integer
(lround, lrint, llround, llrint and their forms) leave such a value unspecified. So every such conversion
in src/ goes through SaturatedLong / SaturatedLongLong / SaturatedRound / SaturatedRoundLongLong
(platform/core/Saturated.h, where the one raw cast lives) or one built on them (RoundToLong, the axis's
SaturatedInt, SaturatedCoordinate), or is named in the bounded table with the reason its value is bounded
by construction. Tests are left out.

The conversions are found by the compiler, not by reading the text: each translation unit of the
libraries (as the build's compile_commands.json compiles it, unity batches included) is parsed by
clang-query, which names every cast of kind FloatingToIntegral: implicit ones (an initialisation, an
argument, a return, arithmetic assigned to an int) and explicit ones (static_cast, C-style and functional
casts) alike, in template instantiations too, compound assignments of a real to an integer, and every
call or address of a rounding function. A library compiled again under a sanitizer is not read again. A
unit built on a precompiled header reads a clang one, made once per header and set of options, in its
place; outside the platform, first one without the toolkit's headers (see Precompiled.lean).

The bounded table holds "path | fragment | reason" lines ("#" starts a comment): a conversion in that
file whose source line holds the fragment is bounded. An entry that bounds no conversion is named, so
the table only shrinks.

Exits 1 and prints "file:line:col: a real converted to an integer without the saturating helper" (or
"rounded") for each; 0 when there is none. --list prints every conversion found (bounded ones too) and
exits 0.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading

SKIPPED = {"tests", "fuzz", "testkit", "tests_common"}
# Targets that compile the folders' sources a second time (sanitized copies) or only tests.
TEST_TARGET = re.compile(r"_tests$|_asan_tests$|fuzz|test_objects|testkit|registration_check")
# Copies of a library's sources compiled again with a sanitizer.
SANITIZED_COPY = re.compile(r"_sanitized$|_tsan$|_asan$|_ubsan$")

# A cast of kind FloatingToIntegral, and a compound assignment of a real to an integer (n *= d), whose
# conversion back to the integer the tree holds in the operator, not in a cast; and the standard's
# rounding to an integer (lround, lrint, llround, llrint, their float and long double forms, in std or
# not, and the compiler's built-ins), whose result out of range is unspecified: called or taken.
QUERY = ('set output diag\n'
         'set bind-root false\n'
         'match castExpr(hasCastKind("CK_FloatingToIntegral")).bind("cast")\n'
         'match binaryOperator(isAssignmentOperator(), hasLHS(hasType(isInteger())), '
         'hasRHS(hasType(realFloatingPointType()))).bind("cast")\n'
         'match declRefExpr(to(functionDecl(matchesName("^::(std::)?(__builtin_)?ll?(round|rint)[fl]?$"))))'
         '.bind("round")\n')
WHAT = {"cast": "a real converted to an integer without the saturating helper",
        "round": "a real rounded to an integer without the saturating helper"}
COPYING = threading.Lock()
BINDS = re.compile(r'^(?P<file>/[^:\n]+):(?P<line>\d+):(?P<col>\d+): note: "(?P<kind>cast|round)" binds here', re.M)
TOOLKIT_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*<Qt[^>\n]*>[^\n]*\n', re.M)


def in_scope(src, path):
    rel = os.path.relpath(path, src).replace(os.sep, "/")
    if rel.startswith(".."):
        return None
    parts = rel.split("/")
    if any(p in SKIPPED for p in parts[:-1]):
        return None
    return rel


def target_of(command):
    """The target a unit is compiled for: from its object's path (a precompiled header it reuses may
    be another target's)."""
    m = re.search(r"(?:^|\s)-o\s+\S*?CMakeFiles/([^/\s]+)\.dir/", command) or re.search(r"CMakeFiles/([^/\s]+)\.dir/", command)
    return m.group(1) if m else ""


def sources_of(file):
    """The sources a unit compiles: a unity batch's, or its own."""
    if "/Unity/" not in file.replace(os.sep, "/"):
        return {os.path.realpath(file)}
    try:
        with open(file, encoding="utf-8", errors="replace") as f:
            return {os.path.realpath(m.group(1)) for m in re.finditer(r'^#include\s+"([^"]+)"', f.read(), re.M)}
    except OSError:
        return {os.path.realpath(file)}


def units(build, src):
    """The translation units of the folders' libraries: (directory, arguments, file)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    chosen, copies = [], []
    for e in entries:
        command = e.get("command") or " ".join(shlex.quote(a) for a in e["arguments"])
        target = target_of(command)
        if not target or TEST_TARGET.search(target):
            continue
        # The target's folder: where its CMakeFiles folder is, under the build.
        m = re.search(r"(?:^|\s)-o\s+(\S+)", command)
        out = m.group(1) if m else ""
        folder = out.split("/CMakeFiles/")[0] if "/CMakeFiles/" in out else ""
        if not in_scope(src, os.path.join(src, os.path.relpath(folder, "src"), "x.cpp")):
            continue
        # The precompiled header's own unit holds only the headers every batch reads again.
        if is_precompiled_header(e["file"]):
            continue
        unit = (e["directory"], shlex.split(command), e["file"], os.path.relpath(folder, "src").replace(os.sep, "/"))
        (copies if SANITIZED_COPY.search(target) else chosen).append(unit)
    # A library compiled again under a sanitizer reads the same sources with the same definitions: its
    # units are read only for a source that no other unit compiles.
    read = collections.defaultdict(set)
    for unit in chosen:
        for source in sources_of(unit[2]):
            read[source].add(definitions_of(unit[1]))
    chosen += [unit for unit in copies
               if any(definitions_of(unit[1]) not in read[source] for source in sources_of(unit[2]))]
    return chosen


def definitions_of(arguments):
    """The macros a unit is compiled with, which may change what its sources say."""
    out, it = [], iter(arguments)
    for a in it:
        if a in ("-D", "-U"):
            out.append(a + next(it, ""))
        elif a.startswith(("-D", "-U")):
            out.append(a)
    return tuple(sorted(out))


def is_precompiled_header(path):
    """The build's precompiled headers, and their own units, by the name the build gives them."""
    return os.path.basename(path).startswith("cmake_pch")


def clang_arguments(arguments, file, scratch):
    """The compiler's arguments for clang: the compiler, output and source dropped; a precompiled header
    included as its text (clang cannot read GCC's)."""
    out = []
    it = iter(arguments[1:])
    for a in it:
        if a in ("-o", "-c"):
            if a == "-o":
                next(it, None)
            continue
        if a == file or a == "-Winvalid-pch":
            continue
        if a == "-include":
            header = next(it, "")
            if is_precompiled_header(header) and os.path.exists(header):
                # In a folder of its own, under its own name: still known as a precompiled header.
                copy = os.path.join(scratch, str(abs(hash(header))), os.path.basename(header))
                with COPYING:
                    if not os.path.exists(copy):
                        os.makedirs(os.path.dirname(copy), exist_ok=True)
                        shutil.copyfile(header, copy)
                header = copy
            out += ["-include", header]
            continue
        out.append(a)
    return out + ["-Wno-unknown-warning-option", "-w"]


class Precompiled:
    """Clang precompiled headers of the build's precompiled headers, one per header and set of options
    (include folders aside: the header reads the same files from each), made once as units ask."""

    def __init__(self, clang, scratch):
        self.clang, self.scratch = clang, scratch
        self.lock = threading.Lock()
        self.made = {}
        self.leaner = {}

    def split(self, args):
        """(header, the other arguments) of a unit that includes a precompiled header, else None."""
        for i, a in enumerate(args[:-1]):
            if a == "-include" and is_precompiled_header(args[i + 1]):
                return args[i + 1], args[:i] + args[i + 2:]
        return None

    def get(self, header, rest, directory):
        key = (header, tuple(a for a in rest if not a.startswith("-I")))
        with self.lock:
            entry = self.made.setdefault(key, [threading.Lock(), None])
        with entry[0]:
            if entry[1] is None:
                pch = os.path.join(self.scratch, f"{len(self.made)}_{os.path.basename(header)}.pch")
                run = subprocess.run([self.clang, "-x", "c++-header", header, "-o", pch] + rest,
                                     cwd=directory, capture_output=True, text=True, errors="replace")
                entry[1] = pch if run.returncode == 0 else ""
        return entry[1]

    def lean(self, header):
        """The header without the toolkit's headers, which only the platform's code includes: the
        program's other code cannot use them, and every unit pays for reading them (a third of its
        time), so its units read this one first; a unit that needs one does not parse on it and reads
        the whole header."""
        with self.lock:
            if header not in self.leaner:
                with open(header, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                kept = TOOLKIT_INCLUDE.sub("", text)
                path = header
                if kept != text:
                    path = os.path.join(self.scratch, f"lean{len(self.leaner)}", os.path.basename(header))
                    os.makedirs(os.path.dirname(path))
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(kept)
                self.leaner[header] = path
            return self.leaner[header]


def query(clang_query, unit, scratch, precompiled=None):
    directory, arguments, file, folder = unit
    args = clang_arguments(arguments, file, scratch)

    def run_with(a):
        return subprocess.run([clang_query, "-f", os.path.join(scratch, "query.txt"), file, "--"] + a,
                              cwd=directory, capture_output=True, text=True, errors="replace")

    def errors_of(run):
        errors = [l for l in (run.stdout + run.stderr).splitlines() if ": error: " in l or ": fatal error: " in l]
        if run.returncode != 0 and not errors:
            errors = [f"{file}: clang-query failed ({run.returncode})"]
        return errors

    run, errors, on = None, None, "text"
    split = precompiled.split(args) if precompiled else None
    if split:
        header, rest = split
        headers = [header]
        if folder.split("/")[0] != "platform" and precompiled.lean(header) != header:
            headers.insert(0, precompiled.lean(header))
        for h in headers:
            pch = precompiled.get(h, rest, directory)
            if pch:
                run = run_with(rest + ["-include-pch", pch])
                errors = errors_of(run)
                if not errors:
                    on = "lean" if h != header else "pch"
                    break
    # Without a clang header, or one that this unit's options refuse: the header's text.
    if run is None or errors:
        run = run_with(args)
        errors = errors_of(run)
    found = {(m.group("file"), int(m.group("line")), int(m.group("col")), m.group("kind"))
             for m in BINDS.finditer(run.stdout)}
    return file, found, errors, on


def read_bounded(path):
    entries = []
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = line.split("#", 1)[0].strip() if not line.lstrip().startswith("#") else ""
                if not text:
                    continue
                fields = [x.strip() for x in text.split("|")]
                if len(fields) != 3 or not all(fields):
                    entries.append((number, None, None, line.strip()))
                else:
                    entries.append((number, fields[0], fields[1], fields[2]))
    return entries


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--src", default=os.path.join(here, "..", "..", "src"))
    parser.add_argument("--bounded", default=os.path.join(here, "bounded.txt"))
    parser.add_argument("--clang-query", default=os.environ.get("Q_CLANG_QUERY") or shutil.which("clang-query")
                        or shutil.which("clang-query-14"))
    parser.add_argument("--clang", default=os.environ.get("Q_CLANG") or shutil.which("clang++")
                        or shutil.which("clang++-14"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    src = os.path.realpath(args.src)
    if not args.clang_query:
        print("clang-query not found (scripts/setup.sh installs it)")
        return 1
    chosen = units(args.build, src)
    if not chosen:
        print(f"no translation unit of {src} in {args.build}/compile_commands.json")
        return 1
    found = set()
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "query.txt"), "w", encoding="utf-8") as f:
            f.write(QUERY)
        precompiled = Precompiled(args.clang, scratch) if args.clang else None
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            read_on = collections.Counter()
            for file, hits, errors, on in pool.map(lambda u: query(args.clang_query, u, scratch, precompiled), chosen):
                problems += [f"{e} (the unit is not read whole: its conversions are unknown)" for e in errors[:3]]
                found |= hits
                read_on[on] += 1
    conversions = {}
    for path, line, col, kind in found:
        rel = in_scope(src, os.path.realpath(path))
        if rel:
            conversions[(rel, line, col, kind)] = path
    lines = {}

    def source_line(rel, line):
        if rel not in lines:
            with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
                lines[rel] = f.read().split("\n")
        text = lines[rel]
        return text[line - 1] if 0 < line <= len(text) else ""

    entries = read_bounded(args.bounded)
    used = set()
    for number, path, fragment, reason in entries:
        if path is None:
            problems.append(f"{args.bounded}:{number}: not \"path | fragment | reason\": {reason}")
    raw = []
    for (rel, line, col, kind) in sorted(conversions):
        text = source_line(rel, line)
        bound = [n for n, p, frag, _ in entries if p and p.removeprefix("src/") == rel and frag and frag in text]
        used.update(bound)
        if args.list:
            print(f"src/{rel}:{line}:{col}: {'bounded' if bound else 'raw'} {kind}: {text.strip()}")
        elif not bound:
            raw.append(f"src/{rel}:{line}:{col}: {WHAT[kind]}: {text.strip()}")
    if args.list:
        for p in problems:
            print(p)
        return 0
    for number, path, fragment, reason in entries:
        if path is not None and number not in used:
            problems.append(f"{args.bounded}:{number}: {path} | {fragment}: bounds no conversion")
    for p in raw + problems:
        print(p)
    print(f"{len(conversions)} conversions of reals to integers in {len(chosen)} units "
          f"({read_on['pch']} on a precompiled header, {read_on['lean']} on one without the toolkit's), "
          f"{len(raw)} raw")
    return 1 if raw or problems else 0


if __name__ == "__main__":
    sys.exit(main())
