#!/usr/bin/env python3
"""Reads the includes and the library links of a source tree and names every one that runs up the floors.

    check_includes.py [--src DIR] [--floors FILE] [--graph]

Each source file belongs to the nearest folder the floors table names. An include of our own (quoted, or
between angle brackets) is found beside the including file, then by its path under the tree, then by its
file name; a name that more than one header of the tree bears is refused ("file: #include "x.h" names
more than one header: a/x.h, b/x.h"), since which one comes in would depend on the include paths. Tests (tests/, fuzz/, testkit/) are left out: they may reach any floor. Exits 1
and prints "file: #include "x.h" (folder, floor n) reaches folder (floor m)" for each include that runs
up, or reaches a folder or a header that a "forbid" line of the table keeps from it; 0 when there is
none. A kept folder or header is followed through the headers of other folders too, so one that comes in
through another is named with the way it came: "... reaches folder (floor m) through a/x.h -> b/y.h". A
"forbid" target written "Name()" is a function the folder may not call: "file: calls Name() (folder,
floor n), kept from it" (comments and string literals are not read); every free function a kept header
declares is kept the same way, so that declaring it again does not reach round the header. For a folder the
table names on a "follow" line, calls are followed into the functions defined below it (and in other folders
of its floor), members of classes included: a call that names only functions which make a kept call, or call
such a function in turn, is refused as "file: calls Name() (folder, floor n), which reaches Kept(), kept from
it, through Name() (a/x.cpp) -> ..."; a call is matched to definitions by its name and number of arguments,
which stand in for the types, so an overload that takes other arguments stays open. A call made on an object whose
class the code declares names that class's member only; a virtual member is kept when an override in a
class derived from it is ("..., overridden in CDerived -> ..."), unless an "open" line names it. An
"allow" line names a file that may still make a kept call; one no longer needed is named. Test files beside the code (test_*.cpp,
*Test.cpp) are no code. The libraries a folder's
CMakeLists.txt declares (q_module DEPS) are read the same way:
"folder/CMakeLists.txt: links q_x (folder, floor n) of folder (floor m)". Folders of one floor may
include one another, but not in a circle: each circle is named once, with a file for each step,
"include circle on floor n: a -> b (a/x.cpp) -> a (b/y.h)" ("link circle" and the CMakeLists.txt of
each step for links).
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
SKIPPED = {"tests", "fuzz", "testkit", "deliverables"}
# A test kept beside the code it checks (a folder of known answers, say) is named so: it is no code of the
# folder.
TEST_FILE = re.compile(r"^test_|Tests?\.(cpp|h)$")


def read_floors(path):
    floors, forbid, follow, allow, opened = {}, set(), set(), set(), set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "follow":
                follow.update(words[1:])
            elif words[0] == "open":
                if len(words) < 3 or not all(w.endswith("()") for w in words[2:]):
                    raise SystemExit(f"{path}: open takes a file and the members defined there: {line.strip()}")
                for member in words[2:]:
                    opened.add((words[1], member[:-2]))
            elif words[0] == "allow":
                if len(words) < 3 or not all(w.endswith("()") for w in words[2:]):
                    raise SystemExit(f"{path}: allow takes a file and the kept calls it may make: {line.strip()}")
                for kept in words[2:]:
                    allow.add((words[1], kept[:-2]))
            elif words[0] == "forbid":
                if len(words) < 3:
                    raise SystemExit(f"{path}: forbid takes a folder and what it may not reach: {line.strip()}")
                for kept in words[2:]:
                    forbid.add((words[1], kept))
            else:
                for folder in words[1:]:
                    floors[folder] = int(words[0])
    return floors, forbid, follow, allow, opened


def folder_of(rel, floors):
    parts = rel.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in floors:
            return candidate
        parts.pop()
    return None


def sources(src):
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".hpp", ".inl")) and not TEST_FILE.search(name):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


MODULE = re.compile(r"q_module\(\s*(\w+)(.*?)\)", re.S)
KEYWORDS = {"DEPS", "SOURCES", "SUBDIRS", "TEST_DEPS", "TEST_INCLUDES", "UNITY_EXCLUDE", "NO_UNITY", "NO_PCH",
            "TEST_OBJECTS", "TEST_SHARDS"}


def modules(src, floors):
    """Each q_module of the tree: its target, its folder and the targets it links (DEPS only: tests may
    reach any floor)."""
    found = {}
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        if "CMakeLists.txt" not in files:
            continue
        rel = os.path.relpath(root, src).replace(os.sep, "/")
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#.*", "", f.read())
        for target, args in MODULE.findall(text):
            words, deps, mode = args.split(), [], None
            for w in words:
                if w in KEYWORDS:
                    mode = w
                elif mode == "DEPS":
                    deps.append(w)
            found[target] = (folder_of(rel + "/x", floors), deps)
    return found


def circles(edges, floors, kind):
    """One line per circle among the folders: edges maps (from, to) to the files that make the step. Only
    steps that are allowed on their own are given, so a circle stays on one floor."""
    out = {}
    for a, b in edges:
        out.setdefault(a, set()).add(b)
    index, low, stack, on, comps = {}, {}, [], set(), []

    def connect(v):  # Tarjan's strongly connected components
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(out.get(v, ())):
            if w not in index:
                connect(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = set()
            while True:
                w = stack.pop()
                on.discard(w)
                comp.add(w)
                if w == v:
                    break
            if len(comp) > 1:
                comps.append(comp)

    for v in sorted(out):
        if v not in index:
            connect(v)
    lines = []
    for comp in comps:
        start = min(comp)
        # The shortest way round from the first folder of the circle.
        came, frontier, last = {start: None}, [start], None
        while last is None:
            ahead = []
            for v in frontier:
                if start in out[v]:
                    last = v
                    break
                for w in sorted(out[v]):
                    if w in comp and w not in came:
                        came[w] = v
                        ahead.append(w)
            frontier = ahead
        path = [last]
        while came[path[-1]] is not None:
            path.append(came[path[-1]])
        path = path[::-1] + [start]
        steps = "".join(f" -> {b} ({sorted(edges[(a, b)])[0]})" for a, b in zip(path, path[1:]))
        lines.append(f"{kind} circle on floor {floors[start]}: {start}{steps}")
    return sorted(lines)


def check_links(src, floors, forbid):
    problems, edges = [], {}
    mods = modules(src, floors)
    for target, (here, deps) in sorted(mods.items(), key=lambda m: str(m[1][0])):
        if here is None:
            continue
        for dep in deps:
            if dep not in mods or mods[dep][0] is None:
                continue  # not ours (Qt, zlib ...)
            there = mods[dep][0]
            if there == here:
                continue
            if floors[there] > floors[here] or (here, there) in forbid:
                problems.append(f"{here}/CMakeLists.txt: links {dep} ({here}, floor {floors[here]}) of "
                                f"{there} (floor {floors[there]})")
            else:
                edges.setdefault((here, there), []).append(f"{here}/CMakeLists.txt")
    return problems + circles(edges, floors, "link")


def resolve(rel, inc, files, by_name):
    """The file of the tree an include of rel names, None when none (not ours, or the generated tables),
    or the list of the files it could name when its name is not unique."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
    if beside in files:
        return beside
    if inc in files:
        return inc
    found = by_name.get(os.path.basename(inc), [])
    if len(found) > 1:
        return sorted(found)
    return found[0] if found else None


def kept_from(here, target, floors, forbid):
    """What of the target a forbid line keeps from folder here (the header, or its folder), or None."""
    if (here, target) in forbid:
        return target
    there = folder_of(target, floors)
    if there is not None and (here, there) in forbid:
        return there
    return None


def through_headers(rel, here, includes, floors, forbid):
    """The kept headers and folders that a file of here reaches through headers of other folders (its own
    folder's headers are checked on their own): one line for each, the shortest way in."""
    lines, named = [], set()
    for inc, target in includes[rel]:
        if folder_of(target, floors) == here or kept_from(here, target, floors, forbid):
            continue  # checked as a direct include
        came, frontier = {target: None}, [target]
        while frontier:
            ahead = []
            for h in frontier:
                for _, nxt in includes.get(h, ()):
                    if nxt in came or folder_of(nxt, floors) == here:
                        continue
                    came[nxt] = h
                    kept = kept_from(here, nxt, floors, forbid)
                    if kept is None:
                        ahead.append(nxt)
                        continue
                    if kept in named:
                        continue
                    named.add(kept)
                    way, step = [], h
                    while step is not None:
                        way.append(step)
                        step = came[step]
                    there = folder_of(nxt, floors)
                    lines.append(f'{rel}: #include {inc} ({here}, floor {floors[here]}) reaches {kept} '
                                 f'(floor {floors[there]}) through {" -> ".join(reversed(way))}')
            frontier = ahead
    return lines


NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


STATEMENT_WORDS = {"return", "typedef", "using", "template", "static_assert", "if", "while", "for", "switch",
                   "sizeof", "decltype", "operator", "new", "delete", "throw", "alignas"}
DECLARED = re.compile(r"\b([A-Za-z_]\w*)\s*\($")


def declared_functions(text):
    """The free functions a header declares or defines (outside class and function bodies): calling one
    of them by its name is reaching the header, whoever declared it."""
    code = re.sub(r"^\s*#.*$", " ", NOT_CODE.sub(" ", text), flags=re.M)
    names, stack, start = set(), [], 0
    for k, c in enumerate(code):
        if c in ";{}" and all(stack):
            head = code[start:k]
            paren = head.find("(")
            if paren > 0 and not head[paren + 1:].lstrip().startswith(("*", "&")):  # no function pointer
                m = DECLARED.search(head[:paren + 1].rstrip())
                words = head[:paren].split()
                if m and words and words[0] not in STATEMENT_WORDS and not m.group(1).isupper() and \
                        "=" not in head[:paren] and len(words) >= 2:
                    names.add(m.group(1))
        if c == "{":
            head = code[start:k]
            # namespace and extern "C" blocks hold declarations; any other block is a body
            stack.append(bool(re.search(r"\bnamespace\b[\w\s:]*$|\bextern\s*$", head)))
            start = k + 1
        elif c == "}":
            if stack:
                stack.pop()
            start = k + 1
        elif c == ";":
            start = k + 1
    return names


def forbidden_calls(rel, here, text, floors, calls, allow=frozenset()):
    code = NOT_CODE.sub(" ", text)
    return [f"{rel}: calls {name}() ({here}, floor {floors[here]}), kept from it" for name in calls
            if (rel, name) not in allow and re.search(r"\b" + re.escape(name) + r"\s*\(", code)]


CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
NOT_CALLS = STATEMENT_WORDS | {"catch", "static_cast", "dynamic_cast", "const_cast", "reinterpret_cast", "noexcept",
                               "assert", "defined", "else", "case", "do", "co_return", "requires"}


def arguments(code, open_at):
    """The number of arguments of the parenthesis opened at open_at (0 for none), "..." counting as any
    number, and where it closes."""
    depth, commas, empty, k = 0, 0, True, open_at + 1
    while k < len(code):
        c = code[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return (0 if empty else commas + 1), k
            depth -= 1
        elif c == "," and depth == 0:
            commas += 1
        elif not c.isspace():
            empty = False
        k += 1
    return (0 if empty else commas + 1), k


def parameter_counts(code, open_at):
    """The fewest and most arguments a definition's parameters take (defaults, "void", "...")."""
    n, close = arguments(code, open_at)
    text = code[open_at + 1:close].strip()
    if text in ("", "void"):
        return 0, 0, close
    parts, depth, start = [], 0, 0
    for k, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    parts.append(text[start:])
    if parts[-1].strip().endswith("..."):
        return len(parts) - 1, 10 ** 6, close
    defaults = sum(1 for part in parts if "=" in part)
    return n - defaults, n, close


CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)*?([A-Za-z_]\w*)\s*(?:final\s*)?(?::([^{]*))?$")
ACCESS = {"public", "protected", "private", "virtual"}


def class_of_head(head, classes):
    """Records the class a head opens (its name and the classes it derives from) and returns its name."""
    m = CLASS_HEAD.search(head)
    if not m:
        return None
    bases = []
    for base in re.sub(r"<[^<>]*>", "", m.group(2) or "").split(","):
        words = [w for w in re.split(r"[\s:]+", base) if w and w not in ACCESS]
        if words:
            bases.append(words[-1])
    entry = classes.setdefault(m.group(1), {"bases": set(), "virtual": set()})
    entry["bases"].update(bases)
    return m.group(1)


def virtual_names(body):
    """The members a class body declares virtual (or overriding)."""
    names = set()
    for statement in re.split(r"[;{}]", body):
        if re.search(r"\bvirtual\b|\boverride\b", statement):
            m = re.search(r"\b(~?[A-Za-z_]\w*)\s*\(", statement)
            if m:
                names.add(m.group(1))
    return names


DECLS = {}  # id of a code text -> {variable: [(where, class)]}


def receiver(code, at, this_class, classes, since=0):
    """The class of the object a call at position at is made on, when the code says it: a variable,
    parameter or member declared with a class of the tree (plain, pointer, reference or smart pointer),
    or the class of the member function it is made in. None when it cannot tell."""
    m = re.search(r"([A-Za-z_]\w*)\s*(?:\.|->)\s*$", code[max(0, at - 200):at])
    if m is None:
        if re.search(r"(?:\.|->|::)\s*$", code[max(0, at - 8):at]):
            return None
        return this_class
    var = m.group(1)
    if var == "this":
        return this_class
    key = id(code)
    if key not in DECLS or DECLS[key][0] is not code:
        table = {}
        for d in re.finditer(r"\b([A-Za-z_]\w*)\s*>?\s*(?:const\s*)?[*&]*\s*(?:const\s*)?\b([A-Za-z_]\w*)\s*[;,)=({\[]", code):
            if d.group(1) in classes:
                table.setdefault(d.group(2), []).append((d.start(), d.group(1)))
        DECLS[key] = (code, table)
    found = None
    for where, cls in DECLS[key][1].get(var, ()):
        if where >= at:
            break
        if where >= since:
            found = cls
    return found


def definitions(code, classes):
    """Each function body of a source (outside other bodies, members of classes included): its name, the
    fewest and most arguments it takes, the calls in it as (name, arguments, class of the object it is
    made on or None), and its class (None for a free function). The classes met are recorded in
    classes, with their bases and virtual members."""
    found, stack, start, k = [], [], 0, 0
    while k < len(code):
        c = code[k]
        if c == "{":
            head = code[start:k]
            kind = "body"
            if all(s != "body" for s in stack):
                if re.search(r"\bnamespace\b[\w\s:]*$|\bextern\s*$", head):
                    kind = "ns"
                elif re.search(r"\b(class|struct|union|enum)\b[^(]*$", head):
                    kind = class_of_head(head, classes) or "class"
                    if kind != "class":
                        depth, e = 1, k + 1
                        while e < len(code) and depth:
                            depth += {"{": 1, "}": -1}.get(code[e], 0)
                            e += 1
                        classes[kind]["virtual"].update(virtual_names(code[k + 1:e - 1]))
                else:
                    m = None
                    for m in CALL.finditer(head):
                        if m.group(1) not in NOT_CALLS:
                            break
                    else:
                        m = None
                    if m and "=" not in head[:m.start()] and not m.group(1).isupper():
                        lo, hi, _ = parameter_counts(code, start + m.end() - 1)
                        q = re.search(r"([A-Za-z_]\w*)\s*(?:<[^<>]*>)?\s*::\s*~?\s*$", head[:m.start()])
                        inner = [s for s in stack if s not in ("body", "ns", "class")]
                        cls = q.group(1) if q else (inner[-1] if inner else None)
                        depth, e = 1, k + 1
                        while e < len(code) and depth:
                            depth += {"{": 1, "}": -1}.get(code[e], 0)
                            e += 1
                        body = code[k:e]
                        calls = set()
                        for call in CALL.finditer(body):
                            if call.group(1) not in NOT_CALLS:
                                # declared in its parameters or its body, or a member of its class
                                calls.add((call.group(1), arguments(body, call.end() - 1)[0],
                                           receiver(code, k + call.start(), cls, classes, start)))
                        found.append((m.group(1), lo, hi, calls, cls))
            stack.append(kind)
            start = k + 1
        elif c == "}":
            if stack:
                stack.pop()
            start = k + 1
        elif c == ";":
            start = k + 1
        k += 1
    return found


def reached_calls(here, files, texts, floors, direct, opened=frozenset()):
    """The calls a folder may not make because what they reach makes a kept call: a function defined
    below it, or on its floor in another folder, whose body calls a kept function or such a function in
    turn. A call (name and number of arguments) is kept when every definition it may name does so;
    names and argument counts stand in for the types. A member function whose own body is harmless is
    kept when an override of it, in a class derived from its own, is: a call through the base may run
    the override. A call on an object whose class the code declares names that class's member (or the
    one it inherits) only, not those of unrelated classes of the same name. A member an "open" line
    names (file and name) is not read as running its overrides. Returns a function of
    (name, arguments, class or None) giving the way to the kept call, or None."""
    mine = floors[here]
    defs, classes, codes = [], {}, {}
    for rel in files:
        there = folder_of(rel, floors)
        if there is None or floors[there] > mine or not rel.endswith((".cpp", ".h", ".hpp", ".inl")):
            continue
        codes[rel] = re.sub(r"^\s*#.*$", " ", NOT_CODE.sub(" ", texts[rel]), flags=re.M)
        for h in re.finditer(r"\b(?:class|struct)\s+[^;{}()]*\{", codes[rel]):
            class_of_head(h.group(0)[:-1], classes)
    for rel, code in codes.items():
        found = definitions(code, classes)
        if folder_of(rel, floors) != here:
            defs += [(rel,) + d for d in found]

    derived = {}  # class -> the classes derived from it, at any depth
    for name in classes:
        todo, seen = [name], set()
        while todo:
            for base in classes.get(todo.pop(), {}).get("bases", ()):
                if base not in seen:
                    seen.add(base)
                    todo.append(base)
        for base in seen:
            derived.setdefault(base, set()).add(name)

    def ancestors(cls):
        out, todo = [], [cls]
        while todo:
            c = todo.pop(0)
            if c in out:
                continue
            out.append(c)
            todo += sorted(classes.get(c, {}).get("bases", ()))
        return out

    def is_virtual(name, cls):
        return any(name in classes.get(c, {}).get("virtual", ()) for c in ancestors(cls))

    by_name = {}
    for d in defs:
        by_name.setdefault(d[1], []).append(d)
    way = {}  # index of a kept definition -> the way to its kept call

    def effective(name, i, n):
        """The way from definition i of name to a kept call: its own, or an override's."""
        if (name, i) in way:
            return way[(name, i)]
        d = by_name[name][i]
        if d[5] is None or not is_virtual(name, d[5]) or (d[0], name) in opened:
            return None
        below = derived.get(d[5], ())
        for j, o in enumerate(by_name[name]):
            if o[5] in below and o[2] <= n <= o[3] and (name, j) in way:
                return [f"{name}() ({d[0]}), overridden in {o[5]}"] + way[(name, j)]
        return None

    def kept(name, n, cls=None):
        if name in direct:
            return [f"{name}()"]
        named = [i for i, d in enumerate(by_name.get(name, ())) if d[2] <= n <= d[3]]
        if cls is not None:
            # the member the class has, its own or the nearest base's
            for c in ancestors(cls):
                own = [i for i in named if by_name[name][i][5] == c]
                if own:
                    for i in own:
                        w = effective(name, i, n)
                        if w is not None:
                            return w
                    return None
        ways = [effective(name, i, n) for i in named]
        if named and all(w is not None for w in ways):
            return ways[0]
        return None

    changed = True
    while changed:
        changed = False
        for name, ds in by_name.items():
            for i, d in enumerate(ds):
                if (name, i) in way:
                    continue
                for callee, n, cls in sorted(d[4], key=lambda t: (t[0], t[1], t[2] or "")):
                    if callee == name and cls in (None, d[5]):
                        continue
                    w = kept(callee, n, cls)
                    if w is not None:
                        way[(name, i)] = [f"{name}() ({d[0]})"] + w
                        changed = True
                        break
    kept.classes = classes
    return kept


def reaching_calls(rel, here, text, floors, kept):
    code = re.sub(r"^\s*#.*$", " ", NOT_CODE.sub(" ", text), flags=re.M)
    lines, named = [], set()
    for m in CALL.finditer(code):
        name = m.group(1)
        if name in NOT_CALLS:
            continue
        n = arguments(code, m.end() - 1)[0]
        w = kept(name, n, receiver(code, m.start(), None, kept.classes))
        if w is None or len(w) < 2 or (name, n) in named:
            continue
        named.add((name, n))
        lines.append(f"{rel}: calls {name}() ({here}, floor {floors[here]}), which reaches {w[-1]}, kept from it, "
                     f"through {' -> '.join(w[:-1])}")
    return lines


def check(src, floors_path, graph=False):
    floors, forbid, follow, allow, opened = read_floors(floors_path)
    files = list(sources(src))
    fileset = set(files)
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    calls = {}
    for here, kept in sorted(forbid):
        if kept.endswith("()"):
            calls.setdefault(here, set()).add(kept[:-2])
    includes, texts, problems = {}, {}, []
    for rel in files:
        with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
            texts[rel] = f.read()
        includes[rel] = []
        for quoted, angled in INCLUDE.findall(texts[rel]):
            # an include of ours between angle brackets is read as one (and named as written)
            inc = f'"{quoted}"' if quoted else f"<{angled}>"
            t = resolve(rel, inc[1:-1], fileset, by_name)
            if isinstance(t, list):  # which one the compiler takes depends on the include paths
                problems.append(f'{rel}: #include {inc} names more than one header: {", ".join(t)}')
            elif t is not None:
                includes[rel].append((inc, t))
    keeping = {a for a, _ in forbid}
    # The functions of a kept header are kept calls too: declaring one again does not reach round it.
    for here, kept in forbid:
        if kept in texts and not kept.endswith("()"):
            calls.setdefault(here, set()).update(declared_functions(texts[kept]))
    edges, allowed, reach = {}, {}, {}
    for rel in files:
        here = folder_of(rel, floors)
        if here is None:
            continue
        for inc, target in includes[rel]:
            there = folder_of(target, floors)
            if there is None or there == here:
                continue
            edges.setdefault((here, there), []).append(rel)
            if (here, target) in forbid:  # one header the folder may not include
                problems.append(f'{rel}: #include {inc} ({here}, floor {floors[here]}) reaches '
                                f'{target} (floor {floors[there]})')
            elif floors[there] > floors[here] or (here, there) in forbid:
                problems.append(f'{rel}: #include {inc} ({here}, floor {floors[here]}) reaches '
                                f'{there} (floor {floors[there]})')
            else:
                allowed.setdefault((here, there), []).append(rel)
        if here in keeping:
            problems += through_headers(rel, here, includes, floors, forbid)
        if here in calls:
            problems += forbidden_calls(rel, here, texts[rel], floors, sorted(calls[here]), allow)
            if here in follow:
                if here not in reach:
                    reach[here] = reached_calls(here, files, texts, floors, calls[here], opened)
                problems += reaching_calls(rel, here, texts[rel], floors, reach[here])
    # An allowance names one file that still makes a call its folder is kept from; one that no longer
    # makes it, or whose folder is not kept from it, is named, so that the table lists no way round.
    for rel, name in sorted(allow):
        here = folder_of(rel, floors)
        if rel not in texts:
            continue  # not in this tree
        if here is None or name not in calls.get(here, ()) or not forbidden_calls(rel, here, texts[rel], floors, [name]):
            problems.append(f"{os.path.basename(floors_path)}: allow {rel} {name}(): the file makes no such kept call")
    if graph:
        for (a, b), who in sorted(edges.items()):
            print(f"{a} -> {b}: {len(who)}")
    return problems + circles(allowed, floors, "include") + check_links(src, floors, forbid)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", default=os.path.join(here, "..", "..", "src"))
    ap.add_argument("--floors", default=os.path.join(here, "floors.txt"))
    ap.add_argument("--graph", action="store_true")
    args = ap.parse_args()
    problems = check(args.src, args.floors, args.graph)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) or link(s) run up the floors or round a circle", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
