#!/usr/bin/env python3
"""The working-folder check on listings of its own: entries each in their own folder pass; an entry
elsewhere (the source's tests folder, a folder named after another entry, none said), and two entries
sharing one, are each named."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_test_folders.py")
BUILD = "/b"


def entry(name, folder):
    properties = [] if folder is None else [{"name": "WORKING_DIRECTORY", "value": folder}]
    return {"name": name, "properties": properties}


def own(name):
    return os.path.join(BUILD, "testwork", name)


class TestFolders(unittest.TestCase):
    def check(self, tests):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"tests": tests}, f)
        self.addCleanup(os.unlink, f.name)
        return subprocess.run([sys.executable, SCRIPT, "--build", BUILD, "--json", f.name],
                              capture_output=True, text=True)

    def test_entries_in_their_own_folders_pass(self):
        run = self.check([entry("q_formats", own("q_formats")), entry("q_formats_asan", own("q_formats_asan")),
                          entry("q_app_0", own("q_app_0") + "/")])
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(run.stdout, "")

    def test_each_entry_elsewhere_is_named(self):
        cases = [
            ("the source's tests folder, shared by a sanitizer copy",
             [entry("q_formats", "/src/formats/tests"), entry("q_formats_asan", "/src/formats/tests")],
             ["q_formats: runs in /src/formats/tests", "q_formats_asan: runs in /src/formats/tests",
              "/src/formats/tests: the working folder of q_formats, q_formats_asan"]),
            ("another entry's folder", [entry("q_app_0", own("q_app_0")), entry("q_app_1", own("q_app_0"))],
             ["q_app_1: runs in " + own("q_app_0"), own("q_app_0") + ": the working folder of q_app_0, q_app_1"]),
            ("no folder said", [entry("q_layers", None)], ["q_layers: runs in None"]),
        ]
        for what, tests, said in cases:
            with self.subTest(what):
                run = self.check(tests)
                self.assertEqual(run.returncode, 1, run.stdout)
                for line in said:
                    self.assertIn(line, run.stdout)
                self.assertEqual(len(run.stdout.splitlines()), len(said), run.stdout)

    def test_an_empty_listing_fails(self):
        self.assertEqual(self.check([]).returncode, 1)


if __name__ == "__main__":
    unittest.main()
