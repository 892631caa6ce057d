#!/usr/bin/env python3
"""A UCI and an xboard session with a cross-built engine under its emulator
(qemu-arm, qemu-aarch64, wine): a book move from quill2015.cb in the start
position, then a timed search out of the book with its thinking output, then
quit with exit status 0. Run from the folder that holds the book:

    target_sessions.py [--crlf] EMULATOR ENGINE

--crlf sends every line with CR LF, as Windows interfaces do; lines read
back may end in either.
"""
import queue
import re
import subprocess
import sys
import threading
import time

BOOK = ("e2e4", "d2d4", "g1f3", "c2c4")
FEN = "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24"
# depth, score, centiseconds, nodes, moves
THINKING = r" *\d+ +-?\d+ +\d+ +\d+ \S"


class Engine:
    def __init__(self, command, line_end):
        self.line_end = line_end
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     bufsize=0)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def send(self, text):
        self.proc.stdin.write((text + self.line_end).encode())
        self.proc.stdin.flush()

    def expect(self, pattern, seconds):
        """Lines up to the first one that matches; fails after the time given."""
        deadline = time.monotonic() + seconds
        seen = []
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            seen.append(line)
            if re.match(pattern, line):
                return line, seen
        sys.exit(f"no line matching {pattern!r} within {seconds} s; got {seen[-10:]}")

    def quit(self):
        self.send("quit")
        status = self.proc.wait(timeout=20)
        assert status == 0, f"exit status {status}"


def main():
    args = sys.argv[1:]
    line_end = "\n"
    if args and args[0] == "--crlf":
        line_end = "\r\n"
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    command = args

    uci = Engine(command, line_end)
    uci.send("uci")
    uci.expect(r"uciok$", 30)
    uci.send("isready")
    uci.expect(r"readyok$", 20)
    uci.send("position startpos")
    uci.send("go wtime 60000 btime 60000")
    line, seen = uci.expect(r"bestmove ", 10)
    assert line.split()[1] in BOOK, line
    assert not any(l.startswith("info depth") for l in seen), f"searched, not a book move: {seen}"
    uci.send("position fen " + FEN)
    uci.send("go movetime 1500")
    line, seen = uci.expect(r"bestmove [a-h][1-8][a-h][1-8]", 30)
    assert any(re.match(r"info depth \d+ .* pv ", l) for l in seen), seen
    uci.quit()
    print("UCI session: book move, timed search with info lines;", line)

    xboard = Engine(command, line_end)
    xboard.send("xboard")
    xboard.send("protover 2")
    xboard.expect(r"feature .*done=1", 30)
    xboard.send("new")
    xboard.send("post")
    xboard.send("st 1")
    xboard.send("go")
    line, seen = xboard.expect(r"move ", 10)
    assert line.split()[1] in BOOK, line
    assert not any(re.match(THINKING, l) for l in seen), f"searched, not a book move: {seen}"
    xboard.send("force")
    xboard.send("setboard " + FEN)
    xboard.send("go")
    line, seen = xboard.expect(r"move [a-h][1-8][a-h][1-8]", 30)
    assert any(re.match(THINKING, l) for l in seen), seen
    xboard.quit()
    print("xboard session: book move, timed move with thinking lines;", line)


if __name__ == "__main__":
    main()
