"""The book-writing tool as a user runs it: help, conversion, reproducible
output, and rejected inputs that leave the output file alone."""
import os
import struct
import sys
import unittest

from tool_harness import ToolTestCase, tool_path

ENTRIES_OFFSET = 32 + 65536


def polyglot(entries):
    return b"".join(struct.pack(">QHHI", k, m, w, 0) for k, m, w in entries)


def move(frm, to, promo=0):
    sq = lambda s: (ord(s[0]) - 97) + 8 * (ord(s[1]) - 49)
    return sq(to) | sq(frm) << 6 | promo << 12


START = 0x463B96181691FC9C


class BookTool(ToolTestCase):
    TOOL = tool_path("quill4-book")

    def test_help(self):
        r = self.run_tool("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("--polyglot", r.stdout)
        self.assertIn("--lines", r.stdout)
        self.assertIn("-o", r.stdout)

    def test_bad_arguments(self):
        for args in ([], ["--frobnicate"], ["--polyglot"], ["--polyglot", "x.bin"]):
            r = self.run_tool(*args)
            self.assertNotEqual(r.returncode, 0, args)
            self.assertIn("quill4-book:", r.stderr, args)

    def test_conversion_is_reproducible(self):
        src = self.write("in.bin", polyglot([
            (START, move("e2", "e4"), 30), (5, move("a7", "a8", 4), 1),
            (START, move("d2", "d4"), 20), (START, move("e2", "e4"), 12)]))
        outs = []
        for name in ("a.cb", "b.cb"):
            r = self.run_tool("--polyglot", src, "-o", self.path(name))
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path(name), "rb") as f:
                outs.append(f.read())
        self.assertEqual(outs[0], outs[1])
        data = outs[0]
        count, positions = struct.unpack_from("<II", data, 16)
        self.assertEqual((count, positions), (3, 2))
        self.assertEqual(len(data), ENTRIES_OFFSET + 12 * count)
        entries = [struct.unpack_from("<QHH", data, ENTRIES_OFFSET + 12 * i) for i in range(count)]
        self.assertEqual(entries, [(5, move("a7", "a8", 4), 1),
                                   (START, move("e2", "e4"), 42), (START, move("d2", "d4"), 20)])
        self.assertEqual(os.listdir(self.dir.name).count("a.cb.tmp"), 0)

    def test_lines_input(self):
        lines = self.write("lines.txt", b"e4 e5 Nf3 \nd4 d5\n\ne4 c5 \n")
        src = self.write("in.bin", polyglot([(START, move("c2", "c4"), 5)]))
        outs = []
        for name in ("a.cb", "b.cb"):
            r = self.run_tool("--lines", lines, "--polyglot", src, "-o", self.path(name))
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path(name), "rb") as f:
                outs.append(f.read())
        self.assertEqual(outs[0], outs[1])
        count, positions = struct.unpack_from("<II", outs[0], 16)
        # start: e4, d4, c4; after e4: e5, c5; after e4 e5: Nf3; after d4: d5
        self.assertEqual((count, positions), (7, 4))
        start = [struct.unpack_from("<QHH", outs[0], ENTRIES_OFFSET + 12 * i) for i in range(count)]
        start = [(m, c) for k, m, c in start if k == START]
        self.assertEqual(start, [(move("c2", "c4"), 5), (move("e2", "e4"), 2), (move("d2", "d4"), 1)])

        # A byte-order mark, as Windows editors write one, is no part of the first move.
        books = []
        for name, mark in (("plain", b""), ("marked", b"\xef\xbb\xbf")):
            src = self.write(name + ".txt", mark + b"e4 e5 Nf3\r\nd4 d5\r\n")
            r = self.run_tool("--lines", src, "-o", self.path(name + ".cb"))
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path(name + ".cb"), "rb") as f:
                books.append(f.read())
        self.assertEqual(books[0], books[1])

        out = self.write("book.cb", b"previous contents")
        bad = self.write("bad.txt", b"e4 e5\nd4 Nf3\n")
        r = self.run_tool("--lines", bad, "-o", out)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("line 2, move 2 'Nf3'", r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"previous contents")

    def test_rejected_input_keeps_old_output(self):
        out = self.write("book.cb", b"previous contents")
        cases = {
            "cut.bin": (polyglot([(1, move("e2", "e4"), 1)])[:-5], "entry 1"),
            "badmove.bin": (polyglot([(1, move("e2", "e4"), 1), (2, 0x8000, 1)]), "entry 2"),
        }
        for name, (data, where) in cases.items():
            src = self.write(name, data)
            r = self.run_tool("--polyglot", src, "-o", out)
            self.assertNotEqual(r.returncode, 0, name)
            self.assertIn(where, r.stderr, name)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"previous contents", name)
        r = self.run_tool("--polyglot", self.path("missing.bin"), "-o", out)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["badmove.bin", "book.cb", "cut.bin"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
