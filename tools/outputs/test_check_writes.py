#!/usr/bin/env python3
"""The write check on small trees of its own: a tree that writes only through the layer passes; each
other way of opening a file for writing fails with its file and line named, as does an allowed file
that no longer writes by itself; comments, strings, tests, buffers in memory and descriptors of the
layer are no writes."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_writes.py")

CLEAN = {
    "platform/core/OutputFiles.cpp": 'int fd = ::open(p, O_WRONLY | O_CREAT | O_EXCL, 0666);\n::rename(a, b);\n',
    "model/Reader.cpp": '#include <fstream>\nstd::ifstream in(p);\nFILE* f = fopen(p, "rb");\nint fd = ::open(p, O_RDONLY);\n',
    "model/Writer.cpp": 'COutputFile out;\nout.Create(p);\nQWriteOutputFile(p, d, n);\n',
    # said in a comment or a string, it is no write
    "model/Note.cpp": '// fopen(p, "w") and std::ofstream are refused\nconst char* s = "rename(a, b)";\n/* ::open(p, O_WRONLY) */\n',
    "gdi/Picture.cpp": ('QByteArray bytes;\nQBuffer buffer(&bytes);\nbuffer.open(QIODevice::WriteOnly);\n'
                        'image.save(&buffer, "PNG");\nQFile file;\nfile.open(out.Descriptor(), QIODevice::WriteOnly);\n'
                        'QFile* pSink = new QFile;\nauto* w = new QPdfWriter(pSink);\n'),
    "app/Explorer.cpp": '::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE);\n',
    "model/tests/test_writer.cpp": 'std::ofstream(p) << "x";\n',  # tests may write as they like
}

RAW = [
    ('FILE* f = std::fopen(p, "wb");\n', "fopen for writing"),
    ('FILE* f = fopen(p, "a");\n', "fopen for writing"),
    ('FILE* f = fopen(p, "r+");\n', "fopen for writing"),
    ('int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC, 0644);\n', "open for writing"),
    ('int fd = open(p,\n    O_RDWR | O_CREAT, 0600);\n', "open for writing"),
    ('int fd = creat(p, 0644);\n', "open for writing"),
    ('f.open(QIODevice::WriteOnly | QIODevice::Truncate);\n', "a device opened for writing"),
    ('file->open(QIODevice::Append);\n', "a device opened for writing"),
    ('std::ofstream out(path, std::ios::binary);\n', "std::ofstream"),
    ('std::fstream io(path);\n', "std::ofstream"),
    ('QSaveFile f(path);\n', "QSaveFile"),
    ('image.save(QString::fromUtf8(path), "PNG");\n', "a picture saved by its name"),
    ('auto* w = new QPdfWriter(fileName);\n', "a PDF written by its name"),
    ('printer.setOutputFileName(name);\n', "a PDF written by its name"),
    ('GifFileType* g = EGifOpenFileName(name, false, &err);\n', "a GIF written by its name"),
    ('::rename(tmp.c_str(), path.c_str());\n', "rename over a name"),
    ('std::filesystem::rename(partial, target, ec);\n', "rename over a name"),
    ('QFile::rename(a, b);\n', "rename over a name"),
]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class WriteCheck(unittest.TestCase):
    def tree(self, files, allowed=""):
        root = tempfile.mkdtemp(prefix="outputs-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root], check=False))
        for rel, text in {**CLEAN, **files}.items():
            write(os.path.join(root, "src"), rel, text)
        write(root, "allowed.txt", allowed)
        return root

    def run_check(self, root):
        return subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--allowed",
                               os.path.join(root, "allowed.txt")], capture_output=True, text=True, check=False)

    def test_a_tree_that_writes_through_the_layer_passes(self):
        r = self.run_check(self.tree({}))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "")

    def test_every_raw_write_is_refused_with_its_line(self):
        for text, what in RAW:
            with self.subTest(text=text):
                r = self.run_check(self.tree({"results/Table.cpp": "int x;\n" + text}))
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(f"results/Table.cpp:2: {what} outside the output layer", r.stdout)

    def test_an_allowed_file_may_write_until_it_no_longer_does(self):
        raw = {"shell/Log.cpp": 'FILE* f = fopen(p, "a");\n'}
        r = self.run_check(self.tree(raw, "shell/Log.cpp  # the trace log, not moved yet\n"))
        self.assertEqual(r.returncode, 0, r.stdout)
        r = self.run_check(self.tree({"shell/Log.cpp": "COutputFile log;\n"}, "shell/Log.cpp\n"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("shell/Log.cpp: allowed but writes only through the output layer", r.stdout)
        r = self.run_check(self.tree({}, "shell/Gone.cpp\n"))
        self.assertIn("shell/Gone.cpp: allowed but not in the tree", r.stdout)


if __name__ == "__main__":
    unittest.main()
