#!/usr/bin/env python3
"""The engine's command line and where it finds its book: --help and
--version answer and end without reading standard input, other arguments are
named as ignored, and a copy of the engine placed as an install, a package or
an unpacked zip places it finds its book from any working folder."""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

from uci_harness import ENGINE, SOURCE_DIR

BOOK_MOVES = {"e2e4", "d2d4", "g1f3", "c2c4"}


def run_with_open_input(arguments, timeout=10):
    """Runs the engine with a standard input that stays open and unwritten:
    it must end by itself. Returns (status, stdout lines, stderr)."""
    with subprocess.Popen([ENGINE] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as proc:
        try:
            status = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            status = None
        finally:
            proc.kill()
        return status, proc.stdout.read().decode().splitlines(), proc.stderr.read().decode()


class Arguments(unittest.TestCase):
    def setUp(self):
        if not ENGINE or not os.path.exists(ENGINE):
            raise unittest.SkipTest("QUILL_ENGINE is not set to the engine executable")

    def test_version_and_help_end_at_once(self):
        status, lines, _ = run_with_open_input(["--version"])
        self.assertEqual(status, 0)
        self.assertEqual(lines[0], "quill4 0.38")
        self.assertRegex(lines[1], r"^(GCC|clang) \S+.*, (x86-64|x86|64-bit ARM|32-bit ARM)")
        status, lines, _ = run_with_open_input(["--help"])
        self.assertEqual(status, 0)
        text = "\n".join(lines)
        for word in ("UCI", "xboard", "standard input", "bench", "quill2015.cb"):
            self.assertIn(word, text)
        # The book places named are this executable's own.
        folder = os.path.dirname(os.path.realpath(ENGINE))
        self.assertIn("  " + os.path.join(folder, "quill2015.cb"), lines)

    def test_other_arguments_are_named_and_ignored(self):
        proc = subprocess.run([ENGINE, "--frobnicate", "x"], input=b"uci\nquit\n",
                              capture_output=True, timeout=10)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(proc.stderr.decode().splitlines(),
                         ['quill4: argument "--frobnicate" ignored', 'quill4: argument "x" ignored'])
        self.assertIn("uciok", proc.stdout.decode().splitlines())
        # The bench's own arguments (hash MB, threads, depth) are not ignored.
        proc = subprocess.run([ENGINE, "bench", "1", "1", "3"], stdin=subprocess.PIPE,
                              capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(proc.stderr.decode(), "")
        self.assertRegex(proc.stdout.decode(), r"(?m)^\d+ nodes in \d+ msec")


class BookPlaces(unittest.TestCase):
    """A copy of the engine in prefix/bin, started from another folder."""

    def setUp(self):
        book = os.path.join(SOURCE_DIR, "quill2015.cb")
        if not ENGINE or not os.path.exists(ENGINE) or not os.path.exists(book):
            raise unittest.SkipTest("needs QUILL_ENGINE and the book of the source folder")
        self.book = book
        self._tmp = tempfile.TemporaryDirectory()
        self.prefix = self._tmp.name
        self.bin = os.path.join(self.prefix, "bin")
        self.elsewhere = os.path.join(self.prefix, "elsewhere")
        for folder in (self.bin, self.elsewhere):
            os.makedirs(folder)
        self.engine = os.path.join(self.bin, "quill4")
        shutil.copy2(ENGINE, self.engine)

    def tearDown(self):
        self._tmp.cleanup()

    def put_book(self, *parts):
        folder = os.path.join(self.prefix, *parts)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.book, folder)
        return os.path.join(folder, "quill2015.cb")

    def session(self, command):
        proc = subprocess.run(command, cwd=self.elsewhere, capture_output=True, timeout=20,
                              input=b"uci\nbook\nposition startpos\ngo wtime 60000 btime 60000\n"
                                    b"isready\nquit\n")
        lines = proc.stdout.decode().splitlines()
        notes = [l for l in lines if l.startswith("info string")]
        moves = [l.split()[1] for l in lines if l.startswith("bestmove")]
        searched = any(l.startswith("info depth") for l in lines)
        return notes, moves, searched

    def test_each_place_in_turn(self):
        share = os.path.join(self.prefix, "share", "quill4", "quill2015.cb")
        games = os.path.join(self.prefix, "share", "games", "quill4", "quill2015.cb")
        beside = os.path.join(self.bin, "quill2015.cb")
        # Each step adds a book at a place tried earlier, which then wins.
        steps = [
            (None, None),
            (("share", "games", "quill4"), games),
            (("share", "quill4"), share),
            (("bin",), beside),
            (("elsewhere",), "quill2015.cb in the working folder"),
        ]
        for parts, expected in steps:
            with self.subTest(book=parts):
                if parts:
                    self.put_book(*parts)
                notes, moves, searched = self.session([self.engine])
                if expected is None:
                    self.assertEqual(len(notes), 2, notes)
                    self.assertEqual(notes[0], notes[1])
                    self.assertEqual(notes[0], "info string no book found: quill2015.cb in the "
                                     "working folder, %s, %s, %s" % (beside, share, games))
                else:
                    self.assertEqual(notes, ["info string book " + expected])
                    self.assertIn(moves[0], BOOK_MOVES)
                    self.assertFalse(searched, "a book move, not a search")

    def test_started_through_a_link_in_another_folder(self):
        if not hasattr(os, "symlink"):
            raise unittest.SkipTest("no symbolic links")
        share = self.put_book("share", "quill4")
        link = os.path.join(self.elsewhere, "engine-link")
        os.symlink(self.engine, link)
        notes, moves, _ = self.session([link])
        self.assertEqual(notes, ["info string book " + share])
        # Found on PATH by name alone, as a GUI may start it.
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        proc = subprocess.run(["quill4"], cwd=self.elsewhere, env=env, capture_output=True,
                              timeout=20, input=b"book\nquit\n")
        self.assertEqual(proc.stdout.decode().splitlines()[0], "info string book " + share)


class TheBuiltEngine(unittest.TestCase):
    """The engine where the build leaves it (build/quill4), started by an
    interface in a working folder of its own, as the Quick start's engine is:
    the build put the book beside it."""

    def test_plays_from_the_book_beside_it(self):
        built = os.environ.get("QUILL_BUILT_ENGINE", "")
        if not built or not os.path.exists(built):
            raise unittest.SkipTest("QUILL_BUILT_ENGINE is not set to the engine the build made")
        beside = os.path.join(os.path.dirname(os.path.realpath(built)), "quill2015.cb")
        with tempfile.TemporaryDirectory() as elsewhere:
            proc = subprocess.run([built], cwd=elsewhere, capture_output=True, timeout=20,
                                  input=b"uci\nbook\nposition startpos\ngo wtime 60000 btime 60000\n"
                                        b"isready\nquit\n")
        lines = proc.stdout.decode().splitlines()
        self.assertEqual([l for l in lines if l.startswith("info string")],
                         ["info string book " + beside])
        self.assertTrue(filecmp.cmp(beside, os.path.join(SOURCE_DIR, "quill2015.cb"), shallow=False))
        moves = [l.split()[1] for l in lines if l.startswith("bestmove")]
        self.assertEqual(len(moves), 1, lines)
        self.assertIn(moves[0], BOOK_MOVES)


if __name__ == "__main__":
    unittest.main()
