#!/usr/bin/env python3
"""The conversion check on small trees of its own: a tree whose reals become integers only through the
helper, or on a line the bounded table names, passes; each raw form of the conversion planted in a
reader fails with its file and line named (explicit casts of every spelling, implicit ones in an
initialisation, an argument, a return, a compound assignment, a template instantiation, a header), and
so does a cast planted in any folder of the program (kernels, instruments, the platform); a bounded entry
that bounds nothing and a unit that does not parse fail too; tests are not read."""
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
INLINE = "inline int H(double d) { return static_cast<int>(d); }\n"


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
            out = f"src/{folder}/CMakeFiles/{target}.dir/{os.path.basename(rel)}.o"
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

    def test_a_cast_in_any_folder_of_the_program_is_named(self):
        for folder in ("kernels", "instruments", "instruments/dialogs", "platform/gdi", "gaugedriver", "app"):
            with self.subTest(folder=folder):
                files = dict(CLEAN)
                files[f"{folder}/Planted.cpp"] = "int F(double width, double xs) {\n  return static_cast<int>(width / xs);\n}\n"
                code, out = self.check(*self.tree(files))
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/{folder}/Planted.cpp:2:", out)
                self.assertIn("a real converted to an integer without the saturating helper", out)
                self.assertNotIn("Kernel.cpp", out)

    def test_units_on_a_precompiled_header_are_read_whole(self):
        # The build's precompiled header is read as clang's own: a cast in the unit and one in a header
        # that only the precompiled header includes are both found.
        files = dict(CLEAN)
        files["kernels/Inline.h"] = INLINE
        files["kernels/Planted.cpp"] = "int F(double d) {\n  return static_cast<int>(d) + H(d);\n}\n"
        src, build, table = self.tree(files)
        pch = os.path.join(build, "src/kernels/CMakeFiles/q_kernels.dir/cmake_pch.tmp")
        os.makedirs(os.path.dirname(pch))
        with open(pch, "w", encoding="utf-8") as f:
            f.write('#pragma GCC system_header\n#include "Inline.h"\n')
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        for e in entries:
            if e["file"].endswith("kernels/Planted.cpp"):
                e["command"] = e["command"].replace(" -std=", f" -I{src}/kernels -include {pch} -std=")
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(entries, f)
        code, out = self.check(src, build, table)
        self.assertEqual(code, 1, out)
        self.assertIn("src/kernels/Planted.cpp:2:", out)
        self.assertIn("src/kernels/Inline.h:1:", out)
        self.assertNotIn("is not read whole", out)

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
