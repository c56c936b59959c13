#!/usr/bin/env python3
"""The conversion check on small trees of its own: a tree whose reals become integers only through the
helper, or on a line the bounded table names, passes; each raw form of the conversion planted in a
reader fails with its file and line named (explicit casts of every spelling, implicit ones in an
initialisation, an argument, a return, a compound assignment, a template instantiation, a header), as
does each of the standard's roundings to an integer, and so does a cast or a rounding planted in any
folder of the program (kernels, instruments, the platform) or reached only through a precompiled header,
whichever way the header is read; a sanitized copy of a library is read only for what no other unit
reads; a bounded entry that bounds nothing and a unit that does not parse fail too; tests are not read."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_conversions.py")

HELPER = """#pragma once
constexpr int SaturatedLong(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}
"""

CLEAN = {
    "platform/core/Saturated.h": HELPER,
    "formats/readers/Reader.cpp": ('#include "Saturated.h"\n'
                                   "int Height(double d) { return SaturatedLong(d * 2); }\n"
                                   "double Back(int n) { return n * 0.5; }\n"
                                   "int Level(double d) { return static_cast<int>(d) & 255; }  // bounded below\n"
                                   "bool Some(double d) { return d; }\n"),
    "kernels/Kernel.cpp": '#include "Saturated.h"\nint K(double d) { return SaturatedLong(d); }\n',
    # tests convert as they like
    "formats/tests/test_reader.cpp": "int T(double d) { return (int)d; }\n",
}
BOUNDED = ("src/formats/readers/Reader.cpp | static_cast<int>(d) & 255 | a level of a byte\n"
           "src/platform/core/Saturated.h | return static_cast<int>(x); | the helper: NaN and the ends taken out above\n")

RAW = [
    ("int F(double d) { return static_cast<int>(d); }\n", 1),
    ("long long F(double d) { return static_cast<long long>(d); }\n", 1),
    ("int F(double d) { return (int)d; }\n", 1),
    ("int F(double d) { return int(d); }\n", 1),
    ("unsigned char F(float f) { return (unsigned char)f; }\n", 1),
    ("int F(double d) {\n  int n = d;\n  return n;\n}\n", 2),
    ("void G(int);\nvoid F(double d) { G(d); }\n", 2),
    ("int F(double d) { return d * 3; }\n", 1),
    ("int F(double d) {\n  int n = 1;\n  n *= d;\n  return n;\n}\n", 3),
    ("template <class T> int G(T t) { return (int)t; }\nint F() { return G(2.5); }\n", 1),
    ("#include \"Inline.h\"\nint F() { return H(2.5); }\n", None),
]
# The standard's roundings to an integer, unspecified out of range, in every spelling a unit may use.
ROUNDED = [
    ("#include <cmath>\nlong F(double d) {\n  return std::lround(d);\n}\n", 3),
    ("#include <cmath>\nlong F(float f) {\n  return std::lround(f);\n}\n", 3),
    ("#include <cmath>\nlong long F(double d) {\n  return std::llround(d);\n}\n", 3),
    ("#include <cmath>\nlong F(double d) {\n  return std::lrint(d);\n}\n", 3),
    ("#include <cmath>\nlong long F(double d) {\n  return std::llrint(d);\n}\n", 3),
    ("#include <math.h>\nlong F(float f) {\n  return lroundf(f);\n}\n", 3),
    ("#include <math.h>\nlong F(double d) {\n  return lrint(d);\n}\n", 3),
    ("#include <math.h>\nlong long F(long double d) {\n  return llroundl(d);\n}\n", 3),
    ("long F(double d) {\n  return __builtin_lround(d);\n}\n", 2),
    ("#include <cmath>\nlong (*F())(double) {\n  return &std::lround;\n}\n", 3),
    ("#include <cmath>\ntemplate <class T> long G(T t) {\n  return std::lrint(t);\n}\nlong F() { return G(2.5); }\n", 3),
]
INLINE = "inline int H(double d) { return static_cast<int>(d); }\n"


def objects(folder, target):
    """The folder the build keeps a target's objects in, as the check reads a unit's target from it."""
    return f"src/{folder}/CMakeFiles/{target}.dir"


class ConversionCheck(unittest.TestCase):
    def tree(self, files, bounded=BOUNDED, units=None):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        src = os.path.join(root, "src")
        for rel, text in files.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        build = os.path.join(root, "build")
        os.makedirs(build)
        entries = []
        for rel in sorted(files):
            if not rel.endswith(".cpp"):
                continue
            folder = rel.split("/")[0]
            target = "q_" + folder + ("_tests" if "/tests/" in rel else "")
            out = f"{objects(folder, target)}/{os.path.basename(rel)}.o"
            file = os.path.join(src, rel)
            entries.append({"directory": build, "file": file,
                            "command": f"/usr/bin/c++ -I{src}/platform/core -I{src}/formats -std=c++20 -o {out} -c {file}"})
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(units if units is not None else entries, f)
        table = os.path.join(root, "bounded.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(bounded)
        return src, build, table

    def check(self, src, build, table):
        run = subprocess.run([sys.executable, SCRIPT, "--build", build, "--src", src, "--bounded", table,
                              "--jobs", "2"], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_conversions_through_the_helper_or_bounded_pass(self):
        code, out = self.check(*self.tree(CLEAN))
        self.assertEqual(code, 0, out)

    def test_every_raw_form_is_named_by_file_and_line(self):
        for text, line in RAW:
            with self.subTest(text=text):
                files = dict(CLEAN)
                files["formats/readers/Planted.cpp"] = text
                if line is None:
                    files["formats/Inline.h"] = INLINE
                code, out = self.check(*self.tree(files))
                self.assertEqual(code, 1, out)
                where = "src/formats/Inline.h:1:" if line is None else f"src/formats/readers/Planted.cpp:{line}:"
                self.assertIn(where, out)
                self.assertIn("a real converted to an integer without the saturating helper", out)
                self.assertNotIn("Reader.cpp", out)
                self.assertNotIn("Kernel.cpp", out)

    def test_every_rounding_call_is_named_by_file_and_line(self):
        for text, line in ROUNDED:
            with self.subTest(text=text):
                files = dict(CLEAN)
                files["formats/readers/Planted.cpp"] = text
                code, out = self.check(*self.tree(files))
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/formats/readers/Planted.cpp:{line}:", out)
                self.assertIn("a real rounded to an integer without the saturating helper", out)
                self.assertNotIn("Reader.cpp", out)

    def test_a_rounding_on_a_bounded_line_passes(self):
        files = dict(CLEAN)
        files["kernels/Kernel.cpp"] = ("#include <cmath>\n#include \"Saturated.h\"\n"
                                       "int K(double d) { return SaturatedLong(d); }\n"
                                       "long L(double d) { return std::lround(d * 0.0); }  // held\n")
        code, out = self.check(*self.tree(files, BOUNDED + "src/kernels/Kernel.cpp | std::lround(d * 0.0) | zero\n"))
        self.assertEqual(code, 0, out)

    def test_a_cast_in_any_folder_of_the_program_is_named(self):
        for folder in ("kernels", "instruments", "instruments/dialogs", "platform/gdi", "gaugedriver", "app"):
            with self.subTest(folder=folder):
                files = dict(CLEAN)
                files[f"{folder}/Planted.cpp"] = ("#include <cmath>\nint F(double width, double xs) {\n"
                                                  "  return static_cast<int>(width / xs);\n}\n"
                                                  "long G(double width, double xs) {\n  return std::lround(width / xs);\n}\n")
                code, out = self.check(*self.tree(files))
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/{folder}/Planted.cpp:3:", out)
                self.assertIn(f"src/{folder}/Planted.cpp:6:", out)
                self.assertIn("a real converted to an integer without the saturating helper", out)
                self.assertIn("a real rounded to an integer without the saturating helper", out)
                self.assertNotIn("Kernel.cpp", out)

    def test_units_on_a_precompiled_header_are_read_whole(self):
        # The build's precompiled header is read as a clang one: a cast and a rounding in the unit, and
        # one of each in headers that only the precompiled header includes, are all found. Outside the
        # platform a unit reads it first without the toolkit's headers, and a unit that uses one of them
        # after all is read on the whole header.
        cases = [
            # (folder, the precompiled header includes the toolkit, the unit uses it, read on)
            ("kernels", False, False, "1 on a precompiled header, 0 on one without the toolkit's"),
            ("kernels", True, False, "0 on a precompiled header, 1 on one without the toolkit's"),
            ("kernels", True, True, "1 on a precompiled header, 0 on one without the toolkit's"),
            ("platform/gdi", True, False, "1 on a precompiled header, 0 on one without the toolkit's"),
        ]
        for folder, toolkit, uses, read_on in cases:
            with self.subTest(folder=folder, toolkit=toolkit, uses=uses):
                files = dict(CLEAN)
                files[f"{folder}/Inline.h"] = INLINE
                files[f"{folder}/Round.h"] = "inline long R(double d) { return __builtin_lround(d); }\n"
                files[f"{folder}/Planted.cpp"] = (
                    "int F(double d) {\n  return static_cast<int>(d) + H(d) + R(d) + __builtin_llrint(d);\n}\n"
                    + ("int U(QThing t) {\n  return static_cast<int>(t.w);\n}\n" if uses else ""))
                src, build, table = self.tree(files)
                kit = os.path.join(os.path.dirname(src), "toolkit", "QtKit")
                os.makedirs(kit)
                with open(os.path.join(kit, "QThing"), "w", encoding="utf-8") as f:
                    f.write("struct QThing { double w = 2.5; };\n")
                target = "q_" + folder.replace("/", "_")
                pch = os.path.join(build, objects(folder, target), "cmake_pch.tmp")
                os.makedirs(os.path.dirname(pch))
                with open(pch, "w", encoding="utf-8") as f:
                    f.write('#pragma GCC system_header\n#include "Inline.h"\n#include "Round.h"\n'
                            + ("#include <QtKit/QThing>\n" if toolkit else ""))
                with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
                    entries = json.load(f)
                for e in entries:
                    if e["file"].endswith(f"{folder}/Planted.cpp"):
                        e["command"] = e["command"].replace(
                            " -std=", f" -I{src}/{folder} -isystem {os.path.dirname(kit)} -include {pch} -std=")
                with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                    json.dump(entries, f)
                code, out = self.check(src, build, table)
                self.assertEqual(code, 1, out)
                for where in (f"src/{folder}/Planted.cpp:2:", f"src/{folder}/Inline.h:1:", f"src/{folder}/Round.h:1:"):
                    self.assertIn(where, out)
                self.assertEqual(out.count(f"src/{folder}/Planted.cpp:2:"), 2, out)
                if uses:
                    self.assertIn(f"src/{folder}/Planted.cpp:5:", out)
                self.assertIn(read_on, out)
                self.assertNotIn("is not read whole", out)

    def test_a_sanitized_copy_is_read_only_for_sources_no_other_unit_compiles(self):
        cases = [
            # (what, the library's own unit kept, the copy's extra definitions, the copy read)
            ("beside its library", True, "", False),
            ("alone", False, "", True),
            ("with definitions of its own", True, " -DQ_OTHER=1", True),
        ]
        for what, kept, defines, read in cases:
            with self.subTest(what):
                files = dict(CLEAN)
                files["kernels/Planted.cpp"] = "int F(double d) {\n  return static_cast<int>(d);\n}\n"
                src, build, table = self.tree(files)
                with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
                    entries = json.load(f)
                planted = next(e for e in entries if e["file"].endswith("kernels/Planted.cpp"))
                copy = dict(planted, command=planted["command"].replace(objects("kernels", "q_kernels"), objects("kernels", "q_kernels_tsan"))
                            .replace(" -std=", f" -fsanitize=thread{defines} -std="))
                entries = [e for e in entries if e is not planted or kept] + [copy]
                with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                    json.dump(entries, f)
                code, out = self.check(src, build, table)
                self.assertEqual(code, 1, out)
                self.assertIn("src/kernels/Planted.cpp:2:", out)
                units = len(entries) - 1 - (0 if read else 1)  # the test's own unit, and the copy
                self.assertIn(f" in {units} units ", out)

    def test_a_bounded_entry_that_bounds_nothing_is_named(self):
        code, out = self.check(*self.tree(CLEAN, BOUNDED + "src/formats/readers/Reader.cpp | (int)gone | was\n"))
        self.assertEqual(code, 1, out)
        self.assertIn("(int)gone: bounds no conversion", out)

    def test_a_unit_that_does_not_parse_fails(self):
        files = dict(CLEAN)
        files["formats/readers/Broken.cpp"] = "int F(double d) { return static_cast<int>(d) }\n"
        code, out = self.check(*self.tree(files))
        self.assertEqual(code, 1, out)
        self.assertIn("is not read whole", out)


if __name__ == "__main__":
    unittest.main()
