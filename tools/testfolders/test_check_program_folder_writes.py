#!/usr/bin/env python3
"""The program-folder write check on sources of its own: writes through the span, reads, pictures for a
reviewer and writes elsewhere pass; a write beside the program made any other way is named, on the line
its statement begins."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_program_folder_writes.py")


class TestProgramFolderWrites(unittest.TestCase):
    def check(self, text):
        root = tempfile.mkdtemp()
        folder = os.path.join(root, "src", "x", "tests")
        os.makedirs(folder)
        with open(os.path.join(folder, "test_x.cpp"), "w", encoding="utf-8") as f:
            f.write(text)
        run = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        subprocess.run(["rm", "-rf", root], check=True)
        return run

    def test_writes_through_the_span_reads_and_elsewhere_pass(self):
        cases = [
            ("through the span", 'QProgramFolderSpan span;\nconst fs::path menus(GetAddonMenuFolder().ToUtf8());\n'
                                 'span.Write(menus / "cmd.txt", "x");\nspan.Remove(menus / "cmd.txt");\n'),
            ("a read", 'EXPECT_EQ(GetZ42TemplateFolder(), QGetProgramFolder() + u"Z42/");\n'
                       'std::ifstream in(fs::path(QGetProgramFolder().ToUtf8()) / "StressData.txt");\n'),
            ("a picture for a reviewer", 'const auto dir = fs::path(QGetProgramFolder().ToUtf8()) / ".." / "pictures";\n'
                                         'fs::create_directories(dir);\n'),
            ("a write elsewhere", 'const fs::path kept(folder);\nstd::ofstream(kept / "a.sh") << "x";\nfs::remove(kept / "a");\n'),
        ]
        for what, text in cases:
            with self.subTest(what):
                run = self.check(text)
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertEqual(run.stdout, "")

    def test_each_write_beside_the_program_is_named(self):
        cases = [
            ("through the folder itself", 'std::ofstream(fs::path(QGetProgramFolder().ToUtf8()) / "a.txt") << "x";\n', [1]),
            ("through a name given from it",
             'const fs::path menus(GetAddonMenuFolder().ToUtf8());\nint n = 0;\nfs::create_directories(menus);\n'
             'std::ofstream(menus / "st_vlk.txt") << "PROGRAM"\n    << "MENUITEM";\nfs::remove(menus / "cmd.txt");\n', [3, 4, 6]),
            ("a name set from it on two lines",
             'fs::path installed;\ninstalled =\n    fs::path((CDlg::TemplateFolder() + c.file).ToUtf8());\n'
             'fs::create_directories(installed.parent_path());\n', [4]),
            ("the program's report", 'const fs::path report = fs::path(app.GetProgramFolder().ToUtf8()) / "R.txt";\n'
                                     'fs::remove(report);\n', [2]),
        ]
        for what, text, lines in cases:
            with self.subTest(what):
                run = self.check(text)
                self.assertEqual(run.returncode, 1, run.stdout)
                said = [int(line.split(":")[1]) for line in run.stdout.splitlines()]
                self.assertEqual(said, lines, run.stdout)

    def test_no_sources_fails(self):
        root = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, root)
        self.assertEqual(subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True).returncode, 1)


if __name__ == "__main__":
    unittest.main()
