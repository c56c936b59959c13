#!/usr/bin/env python3
"""The archive read check on small trees of its own: ids and counts read through ReadInRange, or named
in the allowed table, pass, as do other values and reads in tests or comments; each other read of an id
or a count (alone, inside a chain, into a member, through an integer helper, from an archive of
another name) fails with its file and line named, and an allowed entry that allows nothing fails too."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_archive_reads.py")

CLEAN = {
    "model/Series.cpp": ("void CSeries::Serialize(CArchive& ar) {\n"
                         "  const LONG nCount = ar.ReadInRange<LONG>(0, LONG_MAX);\n"
                         "  m_nId = ar.ReadInRange<LONG>(0, kMaxId);\n"
                         "  ar >> m_dStep >> m_strUnit >> nKind >> bVisible >> showPoints;\n"
                         "  ar >> bankId;\n"
                         "  // ar >> nCount; in a comment is no read\n"
                         "  const char* s = \"ar >> nCount\";\n"
                         "  cout << nCount;\n"
                         "}\n"),
    "model/tests/test_series.cpp": "void F(CArchive& ar) { LONG nCount; ar >> nCount; }\n",
}
ALLOWED = "src/model/Series.cpp | bankId | only compared with the bank's\n"

RAW = [
    ("void F(CArchive& ar) {\n  LONG nCount = 0;\n  ar >> nCount;\n}\n", 3, "nCount"),
    ("void F(CArchive& ar) {\n  ar >> nKind >> m_nFrameId\n     >> m_dStep;\n}\n", 2, "m_nFrameId"),
    ("void F(CArchive& ar) { ar >> m_header.m_nPoints; }\n", 1, "m_nPoints"),
    ("void F(CArchive& ar) { ar >> m_aItems[2].nRows; }\n", 1, "nRows"),
    ("void F(CArchive& archive) {\n  DWORD count;\n  archive >> count;\n}\n", 3, "count"),
    ("void F(CArchive& ar) {\n  const LONG nChannels = ReadLong(ar);\n}\n", 2, "nChannels"),
    ("void F(CArchive& ar) {\n  m_nMembers = static_cast<int>(study_archive::ReadLong(ar));\n}\n", 2, "m_nMembers"),
    ("void F(CArchive& ar) {\n  WORD wID = 0;\n  ar >> wID;\n}\n", 3, "wID"),
]


class ArchiveReadCheck(unittest.TestCase):
    def tree(self, files, allowed=ALLOWED):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        src = os.path.join(root, "src")
        for rel, text in files.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        table = os.path.join(root, "allowed.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(allowed)
        return src, table

    def check(self, src, table):
        run = subprocess.run([sys.executable, SCRIPT, "--src", src, "--allowed", table], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_reads_in_range_or_allowed_pass(self):
        code, out = self.check(*self.tree(CLEAN))
        self.assertEqual(code, 0, out)

    def test_every_other_read_of_an_id_or_a_count_is_named(self):
        for text, line, name in RAW:
            with self.subTest(text=text):
                files = dict(CLEAN)
                files["document/Planted.cpp"] = text
                code, out = self.check(*self.tree(files))
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/document/Planted.cpp:{line}: {name} read from an archive as an id or a count "
                              "without ReadInRange", out)
                self.assertNotIn("Series.cpp", out)

    def test_an_allowed_entry_that_allows_nothing_is_named(self):
        code, out = self.check(*self.tree(CLEAN, ALLOWED + "src/model/Series.cpp | nGone | was\n"))
        self.assertEqual(code, 1, out)
        self.assertIn("src/model/Series.cpp | nGone: allows no read", out)


if __name__ == "__main__":
    unittest.main()
