"""Drives the quill4 executable through pipes, with a timeout on every read.

Used by the end-to-end tests of every subsystem, which tests/run_python_test.py
runs with this folder on the import path. The engine path comes from the
environment (QUILL_ENGINE), as CTest sets it.
"""
import os
import queue
import re
import subprocess
import tempfile
import threading
import time
import unittest

ENGINE = os.environ.get("QUILL_ENGINE", "")
SOURCE_DIR = os.environ.get("QUILL_SOURCE_DIR", "")

COORD_MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class EngineProcess:
    """One running engine. Lines are read by a background thread into a queue."""

    def __init__(self, cwd=None, with_book=False, env=None, prefix=()):
        """prefix: a command that starts the engine (such as prlimit)."""
        if not ENGINE or not os.path.exists(ENGINE):
            raise unittest.SkipTest("QUILL_ENGINE is not set to the engine executable")
        self._tmp = None
        if cwd is None:
            if with_book:
                cwd = SOURCE_DIR
            else:
                # An empty directory: no opening book.
                self._tmp = tempfile.TemporaryDirectory()
                cwd = self._tmp.name
        self.proc = subprocess.Popen(
            [*prefix, ENGINE], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, bufsize=0, env=env)
        self.lines = queue.Queue()
        self.log = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        try:
            for raw in iter(self.proc.stdout.readline, b""):
                self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        except (ValueError, OSError):
            pass  # the test closed the pipe itself
        self.lines.put(None)  # end of output

    def send(self, text):
        data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
        self.proc.stdin.write(data + b"\n")
        self.proc.stdin.flush()

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read_line(self, timeout):
        try:
            line = self.lines.get(timeout=max(timeout, 0))
        except queue.Empty:
            return None
        if line is None:
            self.lines.put(None)  # keep the end marker for later reads
            raise EOFError("engine closed its output; last lines: %r" % self.log[-5:])
        self.log.append(line)
        return line

    def read_until(self, predicate, timeout=10.0):
        """Lines up to and including the first one that matches; fails on timeout."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            remaining = deadline - time.monotonic()
            line = self.read_line(remaining)
            if line is None:
                raise AssertionError("timeout after %.1f s waiting; got %r" % (timeout, seen[-10:]))
            seen.append(line)
            if predicate(line):
                return seen

    def read_for(self, seconds):
        """Every line that arrives within the given time."""
        deadline = time.monotonic() + seconds
        seen = []
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return seen
            try:
                line = self.read_line(remaining)
            except EOFError:
                return seen
            if line is None:
                return seen
            seen.append(line)

    def sync(self, timeout=10.0):
        """Sends isready and returns the lines before readyok."""
        self.send("isready")
        return self.read_until(lambda l: l == "readyok", timeout)[:-1]

    def bestmove(self, timeout=30.0):
        """Lines up to the bestmove line; returns (move, ponder or None, lines)."""
        lines = self.read_until(lambda l: l.startswith("bestmove"), timeout)
        parts = lines[-1].split()
        ponder = parts[3] if len(parts) >= 4 and parts[2] == "ponder" else None
        return parts[1], ponder, lines

    def send_queued_rounds(self, rounds):
        """A web page's rounds: "position" and "go depth 3" sent without
        waiting for the answer, a "stop" after every third."""
        for i in range(rounds):
            self.send("position startpos" + (" moves e2e4" if i % 2 else ""))
            self.send("go depth 3")
            if i % 3 == 2:
                self.send("stop")

    def uci(self):
        self.send("uci")
        return self.read_until(lambda l: l == "uciok", 10)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except (BrokenPipeError, OSError):
                pass
            if self.wait_exit(5) is None:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        if self._tmp:
            self._tmp.cleanup()


class EngineTestCase(unittest.TestCase):
    """Starts a fresh engine for every test (in UCI mode) and checks that it
    ends cleanly."""

    with_book = False

    def setUp(self):
        self.engine = EngineProcess(with_book=self.with_book)
        self.engine.uci()

    def tearDown(self):
        engine = self.engine
        status = engine.proc.poll()
        if status is None:
            engine.send("quit")
            status = engine.wait_exit(10)
        err = engine.proc.stderr.read().decode("utf-8", "replace") if status is not None else ""
        engine.close()
        self.assertEqual(status, 0, "engine exit status; stderr: %s" % err[-2000:])
        self.assertNotIn("ThreadSanitizer", err)
        self.assertNotIn("runtime error", err)

    def assert_legal(self, move, position="startpos"):
        """A move is legal when it is written as coordinates and the engine
        itself accepts it in a position command."""
        self.assertRegex(move, COORD_MOVE)
        joint = " " if " moves " in " %s " % position else " moves "
        self.engine.send("position " + position + joint + move)
        errors = [l for l in self.engine.sync() if "illegal" in l]
        self.assertEqual(errors, [], "%s in %s" % (move, position))

    def go_and_check(self, go, position="startpos", timeout=30.0):
        self.engine.send("position " + position)
        self.engine.send(go)
        move, ponder, lines = self.engine.bestmove(timeout)
        self.assert_legal(move, position)
        return move, ponder, lines
