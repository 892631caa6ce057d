"""A real UCI client: Debian's polyglot adapter runs quill4 as its UCI engine
and is driven from its xboard side. The handshake, options, "position ...
moves", the clocks and "bestmove" all go through polyglot's UCI code."""
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

ENGINE = os.environ.get("QUILL_ENGINE", "")


def find_polyglot():
    return shutil.which("polyglot") or next(
        (p for p in ["/usr/games/polyglot", "/usr/bin/polyglot"] if os.path.exists(p)), None)


class Polyglot(unittest.TestCase):
    def setUp(self):
        self.polyglot = find_polyglot()
        if not self.polyglot:
            self.skipTest("polyglot is not installed")
        if not ENGINE or not os.path.exists(ENGINE):
            self.skipTest("QUILL_ENGINE is not set")
        self.workdir = tempfile.TemporaryDirectory()
        self.proc = subprocess.Popen(
            [self.polyglot, "-noini", "-ec", ENGINE, "-ed", self.workdir.name,
             "-uci", "Hash=8", "-uci", "Threads=2", "-log", "false"],
            cwd=self.workdir.name, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, bufsize=0)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.seen = []

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def tearDown(self):
        if getattr(self, "proc", None) is None:
            return
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except OSError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.workdir.cleanup()

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                self.fail("timeout; last lines from polyglot: %r" % self.seen[-15:])
            if line is None:
                self.fail("polyglot ended; last lines: %r" % self.seen[-15:])
            self.seen.append(line)
            self.assertNotIn("Illegal move", line)
            self.assertNotRegex(line, r"^(tellusererror|Error)")
            if predicate(line):
                return line

    def test_plays_moves_through_polyglot(self):
        self.send("xboard")
        self.send("protover 2")
        features = self.wait_for(lambda l: "done=1" in l, 20)
        names = " ".join(l for l in self.seen if l.startswith("feature"))
        self.assertIn("quill4 0.38", names, "polyglot passes on the UCI id name")
        del features
        self.send("new")
        self.send("level 0 1 0")
        self.send("post")
        self.send("hard")
        moves = []
        clock = 6000  # centiseconds
        for ply in range(8):
            self.send("time %d" % clock)
            self.send("otim %d" % clock)
            start = time.monotonic()
            # "go" makes the engine play the side to move, so it plays both sides.
            self.send("go")
            line = self.wait_for(lambda l: l.startswith("move "), 20)
            elapsed = time.monotonic() - start
            move = line.split()[1]
            self.assertRegex(move, r"^[a-h][1-8][a-h][1-8][nbrq]?$")
            self.assertLess(elapsed, 10, "a one-minute game gives a few seconds a move at most")
            moves.append(move)
            self.send("force")
            clock -= int(elapsed * 100) + 10
        self.assertEqual(len(moves), 8)
        # Thinking lines came through polyglot in xboard form.
        self.assertTrue(any(re.match(r"^\s*\d+\s+-?\d+\s+\d+\s+\d+ ", l) for l in self.seen),
                        self.seen[-20:])


if __name__ == "__main__":
    unittest.main()
