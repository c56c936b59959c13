#!/usr/bin/env python3
"""What a shared library exports: the names its installed headers declare, and no other.

The headers are run through the compiler's preprocessor (so that classes a macro declares count), and
what they declare at namespace scope is read from the text that comes from them: classes, structs and
unions with a body, functions (friends declared in a class among them) and variables. A symbol of the
library belongs to its interface when its owner is one of those: a member, vtable, type information,
thunk or static of a declared class, or a declared function or variable (every overload of its name).

  names  --cxx C++ [--include DIR...] --out NAMES header...
      the declared names, one a line ("class X", "function f", "variable v")
  script --names NAMES --nm NM --node NODE --out MAP [--also NEEDED] archive...
      a version script exporting the archives' global symbols that a declared name owns, and the
      mangled names NEEDED lists (what another library needs of this one besides its headers)
  check  --nm NM --library LIB NAMES NEEDED [--library LIB NAMES NEEDED...]
      the shipped libraries together: names every symbol a library exports that no declared name owns
      and its NEEDED does not list; every name of a NEEDED that a header declares, that the library
      does not export or that no other library names (leaves undefined, or defines too: one definition
      of it for both); and every symbol a library keeps inside that another exports (a second
      definition); fails if there is one
"""
import argparse
import re
import subprocess
import sys

KEYWORDS_BEFORE_PAREN = {
    "decltype", "alignas", "alignof", "sizeof", "noexcept", "__attribute__", "__declspec", "static_assert",
    "requires", "explicit", "throw", "__typeof__", "typeof", "if", "while", "for", "switch", "return",
}


def tokens(text):
    """C++ tokens of preprocessed text: identifiers, numbers, literals (as one token) and punctuators."""
    pattern = re.compile(r"""
        (?P<space>\s+)
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<number>\.?\d(?:[\w.]|[eEpP][+-]|'(?=\w))*)
      | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)"
                  |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
      | (?P<punct>::|->\*?|\.\.\.|<<=|>>=|<=>|[-+*/%^&|<>=!]=|&&|\|\||<<|\+\+|--|[][(){};:,.?~!%^&*+\-/<>=|#])
    """, re.VERBOSE)
    pos = 0
    out = []
    while pos < len(text):
        m = pattern.match(text, pos)
        if not m:
            raise SystemExit(f"cannot read the preprocessed headers at: {text[pos:pos + 40]!r}")
        pos = m.end()
        if m.lastgroup != "space":
            out.append(m.group(0))
    return out


def own_text(preprocessed, headers):
    """The lines of the preprocessed text that come from the given headers (by their line markers)."""
    wanted = set(headers)
    keep = False
    lines = []
    for line in preprocessed.splitlines():
        if line.startswith("# "):
            m = re.match(r'# \d+ "([^"]*)"', line)
            if m:
                keep = m.group(1) in wanted
            continue
        if keep and not line.startswith("#"):
            lines.append(line)
    return "\n".join(lines)


def skip_balanced(toks, i, open_tok, close_tok):
    """The index after the token that closes toks[i] (an opening one)."""
    depth = 0
    while i < len(toks):
        if toks[i] == open_tok:
            depth += 1
        elif toks[i] == close_tok:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def strip_attributes(stmt):
    """The statement without attributes ([[...]], __attribute__((...)), alignas(...))."""
    out = []
    i = 0
    while i < len(stmt):
        t = stmt[i]
        if t == "[" and i + 1 < len(stmt) and stmt[i + 1] == "[":
            i = skip_balanced(stmt, i, "[", "]")
        elif t in ("__attribute__", "alignas", "__declspec") and i + 1 < len(stmt) and stmt[i + 1] == "(":
            i = skip_balanced(stmt, i + 1, "(", ")")
        else:
            out.append(t)
            i += 1
    return out


def strip_template_heads(stmt):
    """The statement without its leading template<...> heads."""
    while stmt and stmt[0] == "template" and len(stmt) > 1 and stmt[1] == "<":
        depth = 0
        i = 1
        while i < len(stmt):
            if stmt[i] in ("<",):
                depth += 1
            elif stmt[i] == ">":
                depth -= 1
            elif stmt[i] == ">>":
                depth -= 2
            elif stmt[i] == "(":
                i = skip_balanced(stmt, i, "(", ")")
                continue
            i += 1
            if depth <= 0:
                break
        stmt = stmt[i:]
    return stmt


def function_name(stmt):
    """The unqualified name of the function a statement declares, None when it declares none or a member
    of another scope (qualified)."""
    i = 0
    while i < len(stmt):
        t = stmt[i]
        if t == "operator":
            j = i + 1
            if j < len(stmt) and stmt[j] == "(":
                name, j = "operator()", j + 2
            elif j < len(stmt) and stmt[j] == "[":
                name, j = "operator[]", j + 2
            else:
                name = "operator"
                spaced = stmt[j] in ("new", "delete") if j < len(stmt) else False
                while j < len(stmt) and stmt[j] != "(":
                    name += (" " if spaced and name == "operator" else "") + stmt[j]
                    j += 1
            if j < len(stmt) and stmt[j] == "(":
                return None if i > 0 and stmt[i - 1] == "::" else name
            return None
        if t == "(" and i + 1 < len(stmt) and stmt[i + 1] in ("*", "&", "^"):
            return None  # a pointer to a function: a variable
        if t == "(":
            if i == 0 or not re.match(r"[A-Za-z_]\w*$", stmt[i - 1]) or stmt[i - 1] in KEYWORDS_BEFORE_PAREN:
                if i > 0 and stmt[i - 1] in KEYWORDS_BEFORE_PAREN:
                    i = skip_balanced(stmt, i, "(", ")")
                    continue
                return None
            if i > 1 and stmt[i - 2] in ("::", "~"):
                return None
            return stmt[i - 1]
        if t == "<" and i > 0 and re.match(r"[A-Za-z_]\w*$", stmt[i - 1]):
            # template arguments of a type: skip them
            depth = 0
            while i < len(stmt):
                if stmt[i] == "<":
                    depth += 1
                elif stmt[i] == ">":
                    depth -= 1
                elif stmt[i] == ">>":
                    depth -= 2
                elif stmt[i] == "(":
                    i = skip_balanced(stmt, i, "(", ")") - 1
                i += 1
                if depth <= 0:
                    break
            continue
        if t in ("=", "{"):
            return None
        i += 1
    return None


def variable_name(stmt):
    """The name of the variable a namespace-scope statement declares, None when it declares none."""
    if not stmt or stmt[0] in ("typedef", "using", "static_assert", "friend", "class", "struct", "union", "enum",
                               "namespace", "template", "static", "constexpr", "inline"):
        return None
    if "const" in stmt and "extern" not in stmt:
        return None  # internal linkage: no symbol
    end = len(stmt)
    for k, t in enumerate(stmt):
        if t in ("=", "[", "{"):
            end = k
            break
    for k in range(len(stmt) - 3):
        if stmt[k] == "(" and stmt[k + 1] in ("*", "&") and re.match(r"[A-Za-z_]\w*$", stmt[k + 2]) and \
                stmt[k + 3] == ")":
            return stmt[k + 2]
    if end > 0 and re.match(r"[A-Za-z_]\w*$", stmt[end - 1]) and (end < 2 or stmt[end - 2] != "::"):
        return stmt[end - 1]
    return None


def class_name(stmt):
    """The name of the class whose head (the tokens before its body) a statement is, None for another."""
    stmt = strip_template_heads(stmt)
    if stmt and stmt[0] == "typedef":
        stmt = stmt[1:]
    if not stmt or stmt[0] not in ("class", "struct", "union"):
        return None
    # the identifier before final, a base clause, the arguments of a partial specialisation or the end
    name = None
    for t in stmt[1:]:
        if t in (":", "final", "<"):
            break
        if t == "(":
            return None  # a function returning a class type
        if re.match(r"[A-Za-z_]\w*$", t):
            name = t
    return name


def declared_names(toks):
    """{(kind, qualified name)} of what the tokens declare at namespace scope."""
    names = set()
    scopes = []  # ("namespace", name) | ("class", name) | ("extern", None) | ("anon", None)

    def qualify(name):
        parts = [n for kind, n in scopes if kind in ("namespace", "class")]
        return "::".join(parts + [name])

    def at_namespace_scope():
        return all(kind in ("namespace", "extern") for kind, _ in scopes)

    def inside_anonymous():
        return any(kind == "anon" for kind, _ in scopes)

    stmt = []
    i = 0
    while i < len(toks):
        t = toks[i]
        in_class = bool(scopes) and scopes[-1][0] == "class"
        if t == ":" and in_class and len(stmt) == 1 and stmt[0] in ("public", "private", "protected"):
            stmt = []
            i += 1
            continue
        if t == ";":
            s = strip_attributes(stmt)
            if not inside_anonymous():
                if in_class and s and s[0] == "friend":
                    f = function_name(s[1:])
                    if f:
                        names.add(("function", qualify_outer(scopes, f)))
                elif at_namespace_scope():
                    s2 = strip_template_heads(s)
                    f = function_name(s2) if s2 and s2[0] not in ("typedef", "using", "static_assert", "friend") else None
                    if f:
                        names.add(("function", qualify(f)))
                    elif not (s2 and s2[0] in ("class", "struct", "union", "enum")):
                        v = variable_name(s2)
                        if v:
                            names.add(("variable", qualify(v)))
            stmt = []
            i += 1
            continue
        if t == "{":
            s = strip_attributes(stmt)
            s2 = strip_template_heads(s)
            if s2 and s2[0] == "namespace":
                named = [x for x in s2[1:] if re.match(r"[A-Za-z_]\w*$", x) and x != "inline"]
                if named:
                    scopes.append(("namespace", "::".join(named)))
                else:
                    scopes.append(("anon", None))
                stmt = []
                i += 1
                continue
            if len(s2) == 2 and s2[0] == "extern" and s2[1].startswith('"'):
                scopes.append(("extern", None))
                stmt = []
                i += 1
                continue
            c = class_name(s2)
            if c:
                if not inside_anonymous() and (at_namespace_scope() or in_class):
                    names.add(("class", qualify(c)))
                scopes.append(("class", c))
                stmt = []
                i += 1
                continue
            # a function body, an enumeration, an initialiser: what it declares is its own
            if not inside_anonymous() and s2 and s2[0] != "enum":
                if in_class and s and s[0] == "friend":
                    f = function_name(s[1:])
                    if f:
                        names.add(("function", qualify_outer(scopes, f)))
                elif at_namespace_scope():
                    f = function_name(s2)
                    if f:
                        names.add(("function", qualify(f)))
                    else:
                        v = variable_name(s2)
                        if v:
                            names.add(("variable", qualify(v)))
            i = skip_balanced(toks, i, "{", "}")
            # an initialiser or an enumeration ends at its semicolon; a body needs none
            if ends_at_semicolon(s2):
                while i < len(toks) and toks[i] != ";":
                    i += 1
                i += 1
            stmt = []
            continue
        if t == "}":
            kind = scopes.pop()[0] if scopes else None
            i += 1
            if kind == "class":  # a class body ends at its semicolon, perhaps after declarators
                while i < len(toks) and toks[i] != ";":
                    i += 1
                i += 1
            stmt = []
            continue
        stmt.append(t)
        i += 1
    return names


def ends_at_semicolon(s2):
    """Whether what a brace opened ends at a semicolon (an enumeration, a class in a typedef, an
    initialiser) rather than at the brace (a function body)."""
    if not s2:
        return False
    if s2[0] in ("enum", "typedef", "union", "struct", "class"):
        return True
    if "operator" in s2:
        return False
    first = s2.index("(") if "(" in s2 else None
    return first is None or "=" in s2[:first]


def qualify_outer(scopes, name):
    """A friend's name: in the namespace around the class that declares it."""
    parts = [n for kind, n in scopes if kind == "namespace"]
    return "::".join(parts + [name])


# ---- symbols ---------------------------------------------------------------------------------------

SPECIAL = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "guard variable for ",
           "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ", "reference temporary ",
           "TLS init function for ", "TLS wrapper function for ", "transaction clone for ")


def owner_parts(demangled):
    """The scope components of a demangled name, without template arguments, parameters and return
    type: "void A::B<int>::f(int) const" is ["A", "B", "f"]."""
    s = demangled
    changed = True
    while changed:
        changed = False
        for p in SPECIAL:
            if s.startswith(p):
                s = s[len(p):]
                if p == "reference temporary ":
                    s = s.split(" for ", 1)[1] if " for " in s else s
                changed = True
    s = re.sub(r"\[abi:[^]]*\]", "", s)
    m = re.match(r"construction vtable for .*-in-(.*)$", s)
    if m:
        s = m.group(1)
    parts = []
    cur = ""
    depth = 0
    i = 0
    while i < len(s):
        if s.startswith("operator", i) and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == "_")) and \
                depth == 0 and (i + 8 >= len(s) or not (s[i + 8].isalnum() or s[i + 8] == "_")):
            j = i + 8
            if s.startswith("()", j):
                j += 2
            elif s.startswith("[]", j):
                j += 2
            else:
                while j < len(s) and s[j] in "+-*/%^&|~!=<>,":
                    j += 1
                if j == i + 8:  # conversion, new, delete: up to the parameters
                    while j < len(s) and s[j] != "(":
                        j += 1
            cur += s[i:j]
            i = j
            continue
        c = s[i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            break
        elif depth == 0:
            if s.startswith("::", i):
                parts.append(cur)
                cur = ""
                i += 2
                continue
            if c == " ":
                if not parts:
                    cur = ""  # a return type before the name
                else:
                    cur += c
                i += 1
                continue
            cur += c
        i += 1
    parts.append(cur)
    return [p.strip() for p in parts if p.strip() != ""]


def owned(demangled, classes, functions, variables):
    parts = owner_parts(demangled)
    for k in range(1, len(parts) + 1):
        prefix = "::".join(parts[:k])
        if prefix in classes:
            return True
        if k == len(parts) and (prefix in functions or prefix in variables):
            return True
    return False


def read_names(path):
    classes, functions, variables = set(), set(), set()
    for line in open(path):
        kind, _, name = line.rstrip("\n").partition(" ")
        {"class": classes, "function": functions, "variable": variables}[kind].add(name)
    return classes, functions, variables


def demangle(cxxfilt, symbols):
    out = subprocess.run([cxxfilt], input="\n".join(symbols) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def nm_names(nm, args, files):
    """The names nm lists (without their version), of the kinds given (nm's letters)."""
    out = subprocess.run([nm, "-P", *args, *files], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        f = line.split()
        # "name type [value size]"; archive members are headed "archive[member]:"
        if len(f) >= 2 and not f[0].endswith(":"):
            names.add((f[0].split("@")[0], f[1]))
    return names


def defined_globals(nm, args, files):
    return {n for n, kind in nm_names(nm, ["--defined-only", "--extern-only", *args], files) if kind in "TDBRVWGSiu"}


def read_needed(path):
    """The mangled names of a list (one a line, # begins a comment)."""
    if not path:
        return []
    return [l.split("#")[0].strip() for l in open(path) if l.split("#")[0].strip()]


def cmd_names(a):
    source = "".join(f'#include "{h}"\n' for h in a.headers)
    flags = ["-std=c++20", *[f"-I{d}" for d in a.include or []]]
    pre = subprocess.run([a.cxx, *flags, "-E", "-x", "c++", "-"], input=source, capture_output=True, text=True)
    if pre.returncode != 0:
        sys.exit(pre.stderr)
    names = sorted(declared_names(tokens(own_text(pre.stdout, a.headers))))
    with open(a.out, "w") as f:
        for kind, name in names:
            f.write(f"{kind} {name}\n")


def cmd_script(a):
    classes, functions, variables = read_names(a.names)
    symbols = sorted(defined_globals(a.nm, [], a.archives))
    keep = {s for s, d in zip(symbols, demangle(a.cxxfilt, symbols)) if owned(d, classes, functions, variables)}
    with open(a.out, "w") as f:
        f.write("/* Generated: the symbols owned by what the installed headers declare, and those another\n"
                "   library needs besides. */\n")
        f.write(f"{a.node} {{\n  global:\n")
        for s in sorted(keep | set(read_needed(a.also))):
            f.write(f"    {s};\n")
        f.write("  local:\n    *;\n};\n")


def export_faults(libraries, demangle):
    """The faults of a set of libraries, each a dict: "name", "names" (the classes, functions and
    variables its headers declare), "needed" (its list), "exported" (dynamic, defined), "undefined"
    (dynamic) and "defined" (every symbol it defines, those kept inside too)."""
    problems = []
    for lib in libraries:
        classes, functions, variables = lib["names"]
        others = [o for o in libraries if o is not lib]
        for s in sorted(lib["exported"]):
            if s not in lib["needed"] and not owned(demangle(s), classes, functions, variables):
                problems.append(f"{lib['name']}: exported, but no installed header declares it: {demangle(s)}")
        for s in sorted(lib["needed"]):
            d = demangle(s)
            if owned(d, classes, functions, variables):
                problems.append(f"{lib['name']}: listed as needed besides the headers, but a header declares it: {d}")
            if s not in lib["exported"]:
                problems.append(f"{lib['name']}: listed as needed besides the headers, but not exported: {d}")
            if not any(s in o["undefined"] or s in o["exported"] for o in others):
                problems.append(f"{lib['name']}: listed as needed besides the headers, but no other library "
                                f"names it: {d}")
        for o in others:
            for s in sorted((lib["defined"] & o["exported"]) - lib["exported"]):
                problems.append(f"{lib['name']}: keeps inside what {o['name']} exports (two definitions): "
                                f"{demangle(s)}")
    return problems


def cmd_check(a):
    libraries = []
    for path, names, needed in a.library:
        exported = defined_globals(a.nm, ["-D"], [path])
        libraries.append({
            "name": path.rsplit("/", 1)[-1], "names": read_names(names), "needed": set(read_needed(needed)),
            "exported": exported,
            "undefined": {n for n, _ in nm_names(a.nm, ["-D", "--undefined-only"], [path])},
            # the symbol table: also what the version script made local
            "defined": {n for n, _ in nm_names(a.nm, ["--defined-only"], [path])},
        })
    symbols = sorted(set().union(*(l["exported"] | l["needed"] | l["defined"] for l in libraries)))
    demangled = dict(zip(symbols, demangle(a.cxxfilt, symbols)))
    problems = export_faults(libraries, lambda s: demangled.get(s, s))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        sys.exit(f"{len(problems)} export fault(s)")
    for l in libraries:
        print(f"{l['name']}: {len(l['exported'])} exported names, each declared by an installed header or "
              "named by another library")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    n = sub.add_parser("names")
    n.add_argument("--cxx", required=True)
    n.add_argument("--include", action="append")
    n.add_argument("--out", required=True)
    n.add_argument("headers", nargs="+")
    for name in ("script", "check"):
        c = sub.add_parser(name)
        c.add_argument("--nm", required=True)
        c.add_argument("--cxxfilt", default="c++filt")
        if name == "script":
            c.add_argument("--names", required=True)
            c.add_argument("--also")
            c.add_argument("--node", required=True)
            c.add_argument("--out", required=True)
            c.add_argument("archives", nargs="+")
        else:
            c.add_argument("--library", nargs=3, action="append", required=True,
                           metavar=("LIB", "NAMES", "NEEDED"))
    a = p.parse_args()
    {"names": cmd_names, "script": cmd_script, "check": cmd_check}[a.cmd](a)


if __name__ == "__main__":
    main()
