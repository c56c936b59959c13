#!/usr/bin/env python3
"""The include check on small trees of its own: a clean tree passes, an include or a link that runs back
up, or round a circle of folders on one floor, a kept header or folder reached through other headers, or a
kept call, fails with the file and the include or call named."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_includes.py")

FLOORS = """
1 core
2 model
3 view frames panes
forbid frames view
forbid model core/Prefs.h Ask()
"""


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class IncludeCheck(unittest.TestCase):
    def tree(self, files, floors=FLOORS):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root], check=False))
        write(root, "floors.txt", floors)
        base = {
            "src/core/Core.h": "#pragma once\n",
            "src/model/Model.h": '#pragma once\n#include "Core.h"\n',
            "src/model/Model.cpp": '#include "Model.h"\n#include <vector>\n',
            "src/view/View.h": '#pragma once\n#include "Model.h"\n',
            "src/frames/Frame.cpp": '#include "../model/Model.h"\n',
            "src/model/tests/test_model.cpp": '#include "View.h"\n',  # tests may reach any floor
            # so may a test kept beside the code, named as a test
            "src/model/values/test_values.cpp": '#include "View.h"\nint n = Ask(1);\n',
            "src/model/values/ValuesTest.cpp": "int n = Ask(1);\n",
            # a kept call named in a comment or a string is no call
            "src/model/Note.cpp": '// Ask() is the caller\'s\nconst char* s = "Ask(1)"; /* Ask() */\n',
            "src/model/CMakeLists.txt": "q_module(q_model DEPS q_core Qt6::Gui)\n",
            "src/core/CMakeLists.txt": "q_module(q_core)\n",
            "src/view/CMakeLists.txt": "q_module(q_view DEPS q_model\n  TEST_DEPS q_frames)\n",
            "src/frames/CMakeLists.txt": "q_module(q_frames DEPS q_model)\n",
        }
        base.update(files)
        for rel, text in base.items():
            if text is not None:
                write(root, rel, text)
        return root

    def run_check(self, root):
        return subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"),
                               "--floors", os.path.join(root, "floors.txt")],
                              capture_output=True, text=True, check=False)

    def test_clean_tree_passes(self):
        result = self.run_check(self.tree({}))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_members_and_pointers_of_a_kept_header_are_no_kept_calls(self):
        result = self.run_check(self.tree({
            "src/core/Prefs.h": "#pragma once\nclass CPrefs {\n public:\n  void Load();\n};\n"
                                "extern void (*g_pfnHook)(int);\n",
            "src/model/Own.cpp": "struct T { void Load() {} };\nvoid f() { T().Load(); void (*p)(int) = 0; }\n"}))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_what_runs_back_up_fails_and_is_named(self):
        cases = [
            ("an include up a floor", {"src/core/Core.cpp": '#include "Model.h"\n'},
             'core/Core.cpp: #include "Model.h" (core, floor 1) reaches model (floor 2)'),
            ("an include by path up a floor", {"src/model/Deep.cpp": '#include "../view/View.h"\n'},
             'model/Deep.cpp: #include "../view/View.h" (model, floor 2) reaches view (floor 3)'),
            ("a forbidden pair on one floor", {"src/frames/Frame.h": '#include "View.h"\n'},
             'frames/Frame.h: #include "View.h" (frames, floor 3) reaches view (floor 3)'),
            ("a header kept from a folder", {"src/model/Model.cpp": '#include "Prefs.h"\n',
                                              "src/core/Prefs.h": "#pragma once\n"},
             'model/Model.cpp: #include "Prefs.h" (model, floor 2) reaches core/Prefs.h (floor 1)'),
            ("a kept header through an allowed one",
             {"src/model/Model.cpp": '#include "Wrap.h"\n', "src/core/Wrap.h": '#include "Prefs.h"\n',
              "src/core/Prefs.h": "#pragma once\n"},
             'model/Model.cpp: #include "Wrap.h" (model, floor 2) reaches core/Prefs.h (floor 1) through core/Wrap.h'),
            ("a kept header two headers down",
             {"src/model/Model.h": '#include "Wrap.h"\n', "src/core/Wrap.h": '#include "Inner.h"\n',
              "src/core/Inner.h": '#include "Prefs.h"\n', "src/core/Prefs.h": "#pragma once\n"},
             'model/Model.h: #include "Wrap.h" (model, floor 2) reaches core/Prefs.h (floor 1) through core/Wrap.h '
             '-> core/Inner.h'),
            ("a kept folder through a folder of its floor",
             {"src/frames/Frame.cpp": '#include "Pane.h"\n', "src/panes/Pane.h": '#include "View.h"\n'},
             'frames/Frame.cpp: #include "Pane.h" (frames, floor 3) reaches view (floor 3) through panes/Pane.h'),
            ("a kept call", {"src/model/Model.cpp": "int n = Ask (1);\n"},
             "model/Model.cpp: calls Ask() (model, floor 2), kept from it"),
            ("an include of ours between angle brackets", {"src/core/Core.cpp": "#include <Model.h>\n"},
             "core/Core.cpp: #include <Model.h> (core, floor 1) reaches model (floor 2)"),
            ("a kept header between angle brackets",
             {"src/model/Model.cpp": "#include <core/Prefs.h>\n", "src/core/Prefs.h": "#pragma once\n"},
             "model/Model.cpp: #include <core/Prefs.h> (model, floor 2) reaches core/Prefs.h (floor 1)"),
            ("a header name two headers bear",
             {"src/model/Model.cpp": '#include "Prefs.h"\n', "src/core/Prefs.h": "#pragma once\n",
              "src/view/Prefs.h": "#pragma once\n"},
             'model/Model.cpp: #include "Prefs.h" names more than one header: core/Prefs.h, view/Prefs.h'),
            ("a function of a kept header declared again",
             {"src/core/Prefs.h": "#pragma once\nnamespace q {\nint Setting(const char* name);\n}\n"
                                  "class CPrefs {\n  void Load();\n};\n",
              "src/model/Own.cpp": 'int Setting(const char*);\nint n = Setting("x");\n'},
             "model/Own.cpp: calls Setting() (model, floor 2), kept from it"),
            ("a subfolder belongs to its parent", {"src/core/sub/Deep.h": '#include "Model.h"\n'},
             'core/sub/Deep.h: #include "Model.h" (core, floor 1) reaches model (floor 2)'),
            ("a library linked up a floor", {"src/model/CMakeLists.txt": "q_module(q_model DEPS q_core q_view)\n"},
             "model/CMakeLists.txt: links q_view (model, floor 2) of view (floor 3)"),
            ("a forbidden library on one floor", {"src/frames/CMakeLists.txt": "q_module(q_frames DEPS q_view)\n"},
             "frames/CMakeLists.txt: links q_view (frames, floor 3) of view (floor 3)"),
            ("two folders of one floor include one another",
             {"src/view/View.cpp": '#include "Pane.h"\n', "src/panes/Pane.h": '#include "View.h"\n'},
             "include circle on floor 3: panes -> view (panes/Pane.h) -> panes (view/View.cpp)"),
            ("three folders of one floor in a circle",
             {"src/view/View.cpp": '#include "Frame.h"\n', "src/frames/Frame.h": '#include "Pane.h"\n',
              "src/panes/Pane.h": '#include "View.h"\n'},
             "include circle on floor 3: frames -> panes (frames/Frame.h) -> view (panes/Pane.h) -> frames "
             "(view/View.cpp)"),
            ("libraries of one floor in a circle",
             {"src/view/CMakeLists.txt": "q_module(q_view DEPS q_model q_panes)\n",
              "src/panes/CMakeLists.txt": "q_module(q_panes DEPS q_view)\n"},
             "link circle on floor 3: panes -> view (panes/CMakeLists.txt) -> panes (view/CMakeLists.txt)"),
        ]
        for name, files, line in cases:
            with self.subTest(name):
                result = self.run_check(self.tree(files))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(line, result.stdout.splitlines())

    def test_calls_are_followed_into_the_floors_below(self):
        # view may not tell, nor call what tells: a function or member below it that calls Tell(), or
        # calls such a function in turn, is kept from it by name and number of arguments.
        floors = FLOORS + "forbid view Tell()\nfollow view\n"
        model = {
            "src/model/Matrix.h": "#pragma once\nstruct TContext { int n; };\nclass CMatrix {\n public:\n"
                                  "  void Compact();\n  void Compact(const TContext& c);\n"
                                  "  int Size() const { return Helper(); }\n  int Plain() const { return 1; }\n};\n",
            "src/model/Matrix.cpp": '#include "Matrix.h"\nnamespace {\nint Deep() { return Tell(); }\n}\n'
                                    "int Helper() { return Deep() + 1; }\n"
                                    "void CMatrix::Compact() { Compact(TContext{Tell()}); }\n"
                                    "void CMatrix::Compact(const TContext& c) { (void)c; }\n",
        }
        cases = [
            ("a member that tells", "void f(CMatrix& m) { m.Compact(); }",
             "view/Own.cpp: calls Compact() (view, floor 3), which reaches Tell(), kept from it, through "
             "Compact() (model/Matrix.cpp)"),
            ("a member defined in its class, two calls from the kept one", "int f(const CMatrix& m) { return m.Size(); }",
             "view/Own.cpp: calls Size() (view, floor 3), which reaches Tell(), kept from it, through "
             "Size() (model/Matrix.h) -> Helper() (model/Matrix.cpp) -> Deep() (model/Matrix.cpp)"),
            ("a free function that tells through another", "int f() { return Helper(); }",
             "view/Own.cpp: calls Helper() (view, floor 3), which reaches Tell(), kept from it, through "
             "Helper() (model/Matrix.cpp) -> Deep() (model/Matrix.cpp)"),
        ]
        for name, body, line in cases:
            with self.subTest(name):
                files = dict(model)
                files["src/view/Own.cpp"] = '#include "Matrix.h"\n' + body + "\n"
                result = self.run_check(self.tree(files, floors))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(line, result.stdout.splitlines())
        # The overload that takes the context, and a member that tells nobody, pass.
        files = dict(model)
        files["src/view/Own.cpp"] = ('#include "Matrix.h"\nvoid f(CMatrix& m, const TContext& c) { m.Compact(c); }\n'
                                     "int g(const CMatrix& m) { return m.Plain(); }\n")
        result = self.run_check(self.tree(files, floors))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_call_through_a_base_reaches_what_its_overrides_reach(self):
        # The base's own Load() tells nobody, but an override in a class derived from it does, so a call
        # on the base may tell; a class outside that hierarchy with a Load() of its own stays open.
        floors = FLOORS + "forbid view Tell()\nfollow view\n"
        model = {
            "src/model/Shapes.h": "#pragma once\nclass CObj {\n public:\n  virtual ~CObj();\n  virtual int Load(int n);\n};\n"
                                  "class CShape : public CObj {\n public:\n  int Load(int n) override;\n};\n"
                                  "class CDeep : public CShape {\n public:\n  int Load(int n) override;\n};\n"
                                  "class COther {\n public:\n  virtual int Load(int n) { return n; }\n};\n"
                                  "class CQuiet : public COther {\n public:\n  int Load(int n) override { return n + 1; }\n};\n",
            "src/model/Shapes.cpp": '#include "Shapes.h"\nint CObj::Load(int n) { return n; }\n'
                                    "int CShape::Load(int n) { return n; }\n"
                                    "int CDeep::Load(int n) { return Tell() + n; }\n"
                                    "int Read(CObj* p) { return p->Load(1); }\n",
        }
        cases = [
            ("a call on the base", "int f(CObj& o) { return o.Load(1); }",
             "view/Own.cpp: calls Load() (view, floor 3), which reaches Tell(), kept from it, through "
             "Load() (model/Shapes.cpp), overridden in CDeep -> Load() (model/Shapes.cpp)"),
            ("a call on a class between", "int f(CShape* s) { return s->Load(1); }",
             "view/Own.cpp: calls Load() (view, floor 3), which reaches Tell(), kept from it, through "
             "Load() (model/Shapes.cpp), overridden in CDeep -> Load() (model/Shapes.cpp)"),
            ("a function that calls through the base", "int f(CObj* p) { return Read(p); }",
             "view/Own.cpp: calls Read() (view, floor 3), which reaches Tell(), kept from it, through "
             "Read() (model/Shapes.cpp) -> Load() (model/Shapes.cpp), overridden in CDeep -> Load() (model/Shapes.cpp)"),
        ]
        for name, body, line in cases:
            with self.subTest(name):
                files = dict(model)
                files["src/view/Own.cpp"] = '#include "Shapes.h"\n' + body + "\n"
                result = self.run_check(self.tree(files, floors))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(line, result.stdout.splitlines())
        # An unrelated hierarchy whose members share the name, and a call whose object the code does not
        # name among several such, pass; so does the base a line of the table opens.
        files = dict(model)
        files["src/view/Own.cpp"] = ('#include "Shapes.h"\nint f(COther& o) { return o.Load(1); }\n'
                                     "int g(CQuiet* q) { return q->Load(2); }\nint h(int n) { return Make().Load(n); }\n")
        result = self.run_check(self.tree(files, floors))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        files["src/view/Own.cpp"] = '#include "Shapes.h"\nint f(CObj& o) { return o.Load(1); }\n'
        result = self.run_check(self.tree(files, floors + "open model/Shapes.cpp Load()\n"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_an_allowance_is_one_file_and_named_when_no_longer_needed(self):
        floors = FLOORS + "allow model/Old.cpp Ask()\n"
        cases = [
            ("the allowed file", {"src/model/Old.cpp": "int n = Ask(1);\n"}, []),
            ("another file of its folder", {"src/model/Old.cpp": "int n = Ask(1);\n", "src/model/New.cpp": "int m = Ask(2);\n"},
             ["model/New.cpp: calls Ask() (model, floor 2), kept from it"]),
            ("the allowed file without the call", {"src/model/Old.cpp": "int n = 1;\n"},
             ["floors.txt: allow model/Old.cpp Ask(): the file makes no such kept call"]),
        ]
        for name, files, lines in cases:
            with self.subTest(name):
                result = self.run_check(self.tree(files, floors))
                self.assertEqual(result.stdout.splitlines(), lines, result.stdout + result.stderr)
                self.assertEqual(result.returncode, 1 if lines else 0, result.stdout)
        # An allowance of a call the file's folder is not kept from is no allowance.
        result = self.run_check(self.tree({"src/view/V.cpp": "int n = Ask(1);\n"}, FLOORS + "allow view/V.cpp Ask()\n"))
        self.assertEqual(result.stdout.splitlines(), ["floors.txt: allow view/V.cpp Ask(): the file makes no such kept call"])


class ProjectFloors(unittest.TestCase):
    """The project's own table: the data model and the kernels read no setting and show no box, whether
    they call the function or include its header, and whichever way they spell the include; nor do the
    parameter computations and the shapes; the kernels and the parameter computations take the computation context from
    their caller, not from the thread, directly or through a function below them."""

    def test_settings_reads_and_boxes_are_refused_below_the_interface(self):
        floors = os.path.join(HERE, "floors.txt")
        headers = {"shell/NumbersPrefs.h": "BOOL IsMetricSystem();\nCNumbersPrefs& GetNumbersPrefs();\n",
                   "shell/MessageBoxes.h": "int MessageBoxById(UINT nId, UINT nType, UINT nHelp);\n",
                   "shell/ProfileAccess.h": "UINT ShellGetProfileInt(const WCHAR* a, const WCHAR* b, int n);\n",
                   "shell/FilterPrefs.h": "TFilterPrefs ReadFilterPrefs();\n"}
        cases = [(folder, body) for folder in ("model", "kernels") for body in (
            "void f() { IsMetricSystem(); }", "void f() { GetNumbersPrefs(); }",
            "void f() { MessageBoxById(1, 0, 0); }", "void f() { ShellGetProfileInt(0, 0, 1); }",
            "void f() { ReadFilterPrefs(); }", '#include "NumbersPrefs.h"', "#include <MessageBoxes.h>",
            "BOOL IsMetricSystem();\nvoid f() { IsMetricSystem(); }")]
        # The parameter computations: no box, no setting, the context from their caller.
        cases += [("parameters", body) for body in (
            "void f() { IsMetricSystem(); }", "void f() { GetNumbersPrefs(); }",
            "void f() { MessageBoxById(1, 0, 0); }", "#include <MessageBoxes.h>",
            "void f() { ReadFilterPrefs(); }", "void f() { ShellGetProfileInt(0, 0, 1); }",
            '#include "ProfileAccess.h"', "void f() { GetPreferences(); }",
            "void f() { ReadUserRegistryDouble(0, 0, 0.0); }", "void f() { CurrentComputationContext(); }",
            "CComputationContext CurrentComputationContext();\nvoid f() { CurrentComputationContext(); }")]
        # The shapes: no box, no setting (the window owning a contour reads its tolerances and its
        # dimensions' style), the context from their caller.
        cases += [("shapes", body) for body in (
            "void f() { IsMetricSystem(); }", "void f() { GetNumbersPrefs(); }",
            "void f() { MessageBoxById(1, 0, 0); }", "#include <MessageBoxes.h>",
            "void f() { ShellGetProfileInt(0, 0, 1); }", '#include "ProfileAccess.h"',
            "void f() { ReadUserRegistryDouble(0, 0, 0.0); }", "void f() { CurrentComputationContext(); }",
            "BOOL IsMetricSystem();\nvoid f() { IsMetricSystem(); }")]
        for folder, body in cases:
            with self.subTest(folder=folder, body=body):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                for rel, text in headers.items():
                    write(root, "src/" + rel, "#pragma once\n" + text)
                write(root, f"src/{folder}/Own.cpp", body + "\n")
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertTrue(any(line.startswith(f"{folder}/Own.cpp: ") for line in result.stdout.splitlines()),
                                result.stdout)

    def test_shapes_write_numbers_as_their_caller_asks(self):
        # A dimension's label may write a number to the digits its caller gives, not through the
        # function that reads the user's number settings, directly or through one below it.
        floors = os.path.join(HERE, "floors.txt")
        tree = {"shell/NumbersPrefs.h": "#pragma once\nstruct CNumbersPrefs { int n; };\nCNumbersPrefs& GetNumbersPrefs();\n"
                                        "CString FormatToDigits(int nDigits, BOOL bNoPad, double x);\n"
                                        "CString FormatNumberWithPrefs(double x);\n",
                "shell/NumbersPrefs.cpp": '#include "NumbersPrefs.h"\n'
                                          "CString FormatToDigits(int nDigits, BOOL bNoPad, double x) { return Text(nDigits, bNoPad, x); }\n"
                                          "CString FormatNumberWithPrefs(double x) { return FormatToDigits(GetNumbersPrefs().n, 1, x); }\n"}
        cases = [("CString f(int n) { return FormatToDigits(3, TRUE, n); }", 0),
                 ("CString f(int n) { return FormatNumberWithPrefs(n); }", 1)]
        for body, code in cases:
            with self.subTest(body=body):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                for rel, text in tree.items():
                    write(root, "src/" + rel, text)
                write(root, "src/shapes/Label.cpp", '#include "NumbersPrefs.h"\n' + body + "\n")
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, code, result.stdout)
                if code:
                    self.assertIn("shapes/Label.cpp: calls FormatNumberWithPrefs() (shapes, floor 4), which reaches "
                                  "GetNumbersPrefs(), kept from it, through FormatNumberWithPrefs() (shell/NumbersPrefs.cpp)",
                                  result.stdout.splitlines())

    def test_kernels_and_parameters_take_the_context_from_their_caller(self):
        floors = os.path.join(HERE, "floors.txt")
        tree = {"shell/ComputationContext.h": "#pragma once\nclass CComputationContext {};\n"
                                              "CComputationContext CurrentComputationContext();\n",
                "model/KXMatrix16.h": '#pragma once\n#include "ComputationContext.h"\nclass CKXMatrix16 {\n public:\n'
                                      "  void CompactZRange();\n  void CompactZRange(const CComputationContext& c);\n};\n",
                "model/KXMatrix16ZRange.cpp": '#include "KXMatrix16.h"\n'
                                              "void CKXMatrix16::CompactZRange() { CompactZRange(CurrentComputationContext()); }\n"
                                              "void CKXMatrix16::CompactZRange(const CComputationContext&) {}\n"}
        cases = [("void f(CKXMatrix16& m) { m.CompactZRange(); }", 1),
                 ("void f() { CurrentComputationContext(); }", 1),
                 ("void f(CKXMatrix16& m, const CComputationContext& c) { m.CompactZRange(c); }", 0)]
        # A parameter computation that reaches the thread's context through a function of its own
        # floor (a segmentation, say) is refused as one that calls it.
        tree["shapes/Segments.cpp"] = ('#include "KXMatrix16.h"\n'
                                       "int Segment(int n) { return n + CurrentComputationContext().n; }\n"
                                       "int Segment(int n, const CComputationContext& c) { return n + c.n; }\n")
        tree["shell/ComputationContext.h"] = "#pragma once\nclass CComputationContext {\n public:\n  int n;\n};\n" \
                                             "CComputationContext CurrentComputationContext();\n"
        more = [("void f(int n) { Segment(n); }", 1), ("void f(int n, const CComputationContext& c) { Segment(n, c); }", 0)]
        for folder in ("kernels", "parameters"):
            for body, code in cases + (more if folder == "parameters" else []):
                with self.subTest(folder=folder, body=body):
                    root = tempfile.mkdtemp(prefix="layers-")
                    self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                    for rel, text in tree.items():
                        write(root, "src/" + rel, text)
                    write(root, f"src/{folder}/Own.cpp", '#include "KXMatrix16.h"\n' + body + "\n")
                    result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"),
                                             "--floors", floors], capture_output=True, text=True, check=False)
                    # The model of the tree reads the thread's context as the old one did, which the
                    # table refuses on its own: only what the folder's file may call is asked here.
                    own = [line for line in result.stdout.splitlines() if line.startswith(f"{folder}/Own.cpp: ")]
                    self.assertEqual(bool(own), bool(code), result.stdout)
                    if code:
                        self.assertEqual(result.returncode, 1, result.stdout)
                        self.assertTrue(all(line.startswith(f"{folder}/Own.cpp: calls ") for line in own), own)

    def test_the_model_takes_the_context_from_its_caller(self):
        # Directly or through a function below it; only a new matrix's default axes read it, in the
        # one file the table allows.
        floors = os.path.join(HERE, "floors.txt")
        tree = {"shell/ComputationContext.h": "#pragma once\nclass CComputationContext {\n public:\n  int n;\n};\n"
                                              "CComputationContext CurrentComputationContext();\n",
                "shell/ThreadUnits.cpp": '#include "ComputationContext.h"\n'
                                         "int ThreadUnits() { return CurrentComputationContext().n; }\n"
                                         "int ThreadUnits(const CComputationContext& c) { return c.n; }\n"}
        reading = '#include "ComputationContext.h"\nvoid SetDefaultAxes() { (void)CurrentComputationContext(); }\n'
        cases = [("model/Own.cpp", '#include "ComputationContext.h"\nint f() { return CurrentComputationContext().n; }', 1),
                 ("model/Own.cpp", "int f() { return ThreadUnits(); }", 1),
                 ("model/Own.cpp", '#include "ComputationContext.h"\nint f(const CComputationContext& c) { return ThreadUnits(c); }', 0),
                 ("model/KXBaseMatrixAxes.cpp", reading, 1),
                 ("model/KXBaseMatrix.cpp", reading, 0)]
        # A mask's and a snake's out-of-memory messages go to the receiver they are given.
        cases += [(rel, '#include "ComputationContext.h"\nvoid Tell() { (void)CurrentComputationContext().n; }', 1)
                  for rel in ("model/Mask.cpp", "model/MaskArchive.cpp", "model/Snake.cpp")]
        for rel, body, code in cases:
            with self.subTest(rel=rel, body=body):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                for name, text in tree.items():
                    write(root, "src/" + name, text)
                write(root, "src/" + rel, body + "\n")
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, code, result.stdout)
                if code:
                    self.assertTrue(any(line.startswith(f"{rel}: calls ") for line in result.stdout.splitlines()),
                                    result.stdout)

    def test_the_motif_and_warning_switches_stay_gone(self):
        # End trimming goes with each motif list, the fine-profile resampling and the kernels' warnings
        # with the context: a process-wide form brought back is refused where a computation read it.
        floors = os.path.join(HERE, "floors.txt")
        header = "#pragma once\nextern int KernelWarningsEnabled;\nvoid SetKernelWarnings(int n);\n"
        cases = [(folder, body) for folder in ("shapes", "parameters") for body in (
            "BOOL GetMotifEndTrimming();\nvoid Recount() { if (GetMotifEndTrimming()) {} }",
            "void f() { SetMotifResampleFineProfiles(TRUE); }",
            "BOOL f() { return GetMotifResampleFineProfiles(); }")]
        cases += [("parameters", '#include "KernelWarnings.h"'), ("parameters", "#include <KernelWarnings.h>"),
                  ("parameters", "void SetKernelWarnings(int n);\nvoid f() { SetKernelWarnings(0); }")]
        for folder, body in cases:
            with self.subTest(folder=folder, body=body):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                write(root, "src/kernels/KernelWarnings.h", header)
                write(root, f"src/{folder}/Own.cpp", body + "\n")
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertTrue(any(line.startswith(f"{folder}/Own.cpp: ") for line in result.stdout.splitlines()),
                                result.stdout)
        # The motif list's own setter is no switch: it sets the list it is given.
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
        write(root, "src/shapes/Own.cpp", "void f(CMotifs& m) { SetMotifEndTrimming(m, TRUE); }\n")
        result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_the_levelling_and_filtering_switches_stay_gone(self):
        # The absolute-height switch comes with the caller's context and the filter engine pads: a
        # computation reading or setting either as process-wide state, itself or through a helper of a
        # floor below it, is refused.
        floors = os.path.join(HERE, "floors.txt")
        shell = {"shell/ShellState.h": "#pragma once\nBOOL GetAbsoluteHeightSwitch();\nvoid SetAbsoluteHeightSwitch(BOOL b);\n",
                 "shell/Origin.h": "#pragma once\nBOOL OriginAtMean();\n",
                 "shell/Origin.cpp": '#include "Origin.h"\n#include "ShellState.h"\n'
                                     "BOOL OriginAtMean() { return GetAbsoluteHeightSwitch(); }\n"}
        bodies = ['#include "ShellState.h"\nvoid f(CKXMatrix16& m) { if (GetAbsoluteHeightSwitch()) m.m_bZAbsolute = TRUE; }',
                  '#include "ShellState.h"\nvoid f() { SetAbsoluteHeightSwitch(TRUE); }',
                  "BOOL GetNoResamplingPreference();\nint f(int n) { return GetNoResamplingPreference() ? n : 2 * n; }",
                  "void SetNoResamplingPreference(BOOL b);\nvoid f() { SetNoResamplingPreference(FALSE); }",
                  '#include "Origin.h"\nBOOL f() { return OriginAtMean(); }']
        for folder in ("kernels", "model", "parameters", "shapes"):
            for body in bodies:
                with self.subTest(folder=folder, body=body):
                    root = tempfile.mkdtemp(prefix="layers-")
                    self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                    for rel, text in shell.items():
                        write(root, "src/" + rel, text)
                    write(root, f"src/{folder}/Own.cpp", body + "\n")
                    result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                            capture_output=True, text=True, check=False)
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertTrue(any(line.startswith(f"{folder}/Own.cpp: ") for line in result.stdout.splitlines()),
                                    result.stdout)
        # Above the computations the application's flag is read and set as it stands.
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
        for rel, text in shell.items():
            write(root, "src/" + rel, text)
        write(root, "src/automation/wafer/Own.cpp", bodies[1] + "\n")
        write(root, "src/operators/Own.cpp", bodies[0] + "\n")
        result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_outside_data_takes_no_axes_from_the_users_unit_system(self):
        # A bare step lands in the axes a new matrix takes from the user's unit system: a driver's
        # profile would be 25.4 times the wrong size for an imperial user.
        floors = os.path.join(HERE, "floors.txt")
        cases = [(folder, body, 1) for folder in ("instruments", "instruments/dialogs") for body in (
            "void f(CKXMatrix16* p) { p->SetStep(AXIS_X, 0.5); }",
            "void f(CKXMatrix16& p) { p.SetStep (1, 0.5); }")]
        # Nor does a reader read the user's unit system past the metric one it runs in.
        cases += [("formats/readers", "BOOL f() { return IsMetricSystem(); }", 1),
                  ("formats/readers", "BOOL f() { return GetNumbersPrefs().m_bMetricSystem; }", 1)]
        cases += [("instruments/dialogs", "void f(CKXMatrix16& p) { SetMicrometreProfileAxes(p, 0.5, 2.0, c); }", 0),
                  ("instruments", "void f(CKXMatrix16& p) { SetMeasuredProfileAxes(p, 1, u\"mm\", 1, u\"um\", u\"um\", 1); }", 0)]
        for folder, body, code in cases:
            with self.subTest(folder=folder, body=body):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                write(root, f"src/{folder}/Own.cpp", body + "\n")
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, code, result.stdout)
                if code:
                    self.assertIn(f"{folder}/Own.cpp: calls ", result.stdout)

    def test_a_load_reaches_the_reading_of_every_class(self):
        # The archive's loader lets the object its file names read itself: a load in the model or the
        # kernels reaches every class's Serialize below them, so one that shows a box or reads the
        # thread's context is refused to them; one that tells the archive's receiver passes.
        floors = os.path.join(HERE, "floors.txt")
        tree = {"platform/core/Object.h": "#pragma once\nclass CArchive;\nclass CObject {\n public:\n  virtual ~CObject();\n"
                                          "  virtual void Serialize(CArchive& ar);\n};\n",
                "platform/core/Object.cpp": '#include "Object.h"\nvoid CObject::Serialize(CArchive&) {}\n',
                "platform/core/Archive.h": '#pragma once\n#include "Object.h"\nclass CArchive {\n public:\n'
                                           "  CObject* ReadObject(int nClass);\n};\n",
                "platform/core/Archive.cpp": '#include "Archive.h"\nCObject* CArchive::ReadObject(int nClass) {\n'
                                             "  CObject* pObject = MakeObject(nClass);\n  pObject->Serialize(*this);\n"
                                             "  return pObject;\n}\n",
                "shell/ComputationContext.h": "#pragma once\nclass CComputationContext {\n public:\n  int pfnMessage;\n};\n"
                                              "CComputationContext CurrentComputationContext();\n",
                "model/Series.cpp": '#include "Archive.h"\nCObject* LoadItem(CArchive& ar) { return ar.ReadObject(1); }\n',
                "kernels/Steps.cpp": '#include "Archive.h"\nCObject* LoadStep(CArchive& ar) { return ar.ReadObject(2); }\n'}
        told = "TellUser(GetArchiveMessageReceiver(ar), 293, 0, FALSE);"
        cases = [("a bitmap's reading shows a box", "views/imaging/DIB.cpp", "CDIB", "MessageBoxById(293, 0, 0);",
                  ["model/Series.cpp", "kernels/Steps.cpp"]),
                 ("a mask's reading reads the thread's context", "model/MaskArchive.cpp", "CMask",
                  "TellUser(CurrentComputationContext().pfnMessage, 293, 0, FALSE);", ["kernels/Steps.cpp"]),
                 ("a bitmap's reading tells the archive's receiver", "views/imaging/DIB.cpp", "CDIB", told, []),
                 ("a mask's reading tells the archive's receiver", "model/MaskArchive.cpp", "CMask", told, [])]
        for name, rel, cls, body, refused in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(prefix="layers-")
                self.addCleanup(lambda r=root: subprocess.run(["rm", "-rf", r], check=False))
                files = dict(tree)
                files[rel[:rel.rindex("/")] + f"/{cls[1:]}.h"] = (f'#pragma once\n#include "Object.h"\nclass {cls} : public CObject {{\n'
                                                                  " public:\n  void Serialize(CArchive& ar) override;\n};\n")
                files[rel] = f'#include "{cls[1:]}.h"\n#include "ComputationContext.h"\nvoid {cls}::Serialize(CArchive& ar) {{ {body} }}\n'
                for there, text in files.items():
                    write(root, "src/" + there, text)
                result = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--floors", floors],
                                        capture_output=True, text=True, check=False)
                for loader in ("model/Series.cpp", "kernels/Steps.cpp"):
                    lines = [line for line in result.stdout.splitlines() if line.startswith(f"{loader}: calls ReadObject()")]
                    self.assertEqual(bool(lines), loader in refused, result.stdout)
                    if lines:
                        self.assertIn(f"overridden in {cls} -> Serialize() ({rel})", lines[0])
                if not refused:
                    self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
