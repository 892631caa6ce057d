#!/usr/bin/env python3
"""The WebAssembly engine under Node.js, driven through its standard input
and output as an interface drives the native one:

    QUILL_ENGINE=build-web/quill4-node QUILL_NATIVE_ENGINE=build/quill4 \
        python3 tests/run_python_test.py web/tests/test_node.py

QUILL_ENGINE is the command that starts the engine (build-web/quill4-node
runs node on quill4.js, build-web/quill4-st-node on the single-threaded
quill4-st.js); the bench is compared with QUILL_NATIVE_ENGINE's.
The book is packed into the build, so it answers from any folder.
"""
import os
import re
import subprocess
import time
import unittest

from uci_harness import EngineProcess, EngineTestCase

NATIVE = os.environ.get("QUILL_NATIVE_ENGINE", "")
ENGINE = os.environ.get("QUILL_ENGINE", "")
# A middlegame far from the book.
MIDDLEGAME = "fen r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24"
BOOK_REPLIES = {"e2e4", "d2d4", "g1f3", "c2c4"}


def bench_nodes(command):
    out = subprocess.run(command, input=b"bench\nquit\n", stdout=subprocess.PIPE,
                         timeout=300, check=True).stdout.decode()
    match = re.search(r"^(\d+) nodes", out, re.M)
    assert match, out[-500:]
    return int(match.group(1))


class Bench(unittest.TestCase):
    def test_bench_is_the_native_count(self):
        if not ENGINE or not NATIVE:
            self.skipTest("QUILL_ENGINE and QUILL_NATIVE_ENGINE are needed for the comparison")
        self.assertEqual(bench_nodes([ENGINE]), bench_nodes([NATIVE]))


class Session(EngineTestCase):
    def test_book_move_then_a_searched_move_with_its_info_lines(self):
        self.engine.send("ucinewgame")
        self.engine.send("position startpos")
        self.engine.send("go wtime 60000 btime 60000")
        move, _, lines = self.engine.bestmove(10)
        self.assertIn(move, BOOK_REPLIES)
        self.assertFalse([l for l in lines if l.startswith("info depth")], "searched: no book")

        move, _, lines = self.go_and_check("go movetime 700", MIDDLEGAME)
        infos = [l for l in lines if " pv " in l]
        self.assertTrue(infos, lines)
        depths = [int(re.search(r" depth (\d+)", l).group(1)) for l in infos]
        self.assertGreaterEqual(max(depths), 5, infos[-1])
        self.assertRegex(infos[-1], r" score (cp|mate) -?\d+ .*pv [a-h][1-8]")
        self.assertEqual(infos[-1].split(" pv ")[1].split()[0], move)

    def test_infinite_search_reports_while_it_runs_and_ends_on_stop(self):
        self.engine.send("setoption name Threads value 2")
        self.engine.send("position " + MIDDLEGAME)
        self.engine.send("go infinite")
        # Output flows while the engine waits for its next line.
        seen = self.engine.read_for(1.5)
        self.assertTrue([l for l in seen if l.startswith("info depth")], seen)
        self.assertFalse([l for l in seen if l.startswith("bestmove")], seen)
        start = time.monotonic()
        self.engine.send("stop")
        move, _, _ = self.engine.bestmove(5)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assert_legal(move, MIDDLEGAME)
        # "quit" in the middle of a search ends the program at once.
        self.engine.send("go infinite")
        self.engine.read_until(lambda l: l.startswith("info depth"), 5)
        start = time.monotonic()
        self.engine.send("quit")
        self.assertEqual(self.engine.wait_exit(5), 0)
        self.assertLess(time.monotonic() - start, 3.0)

    def test_isready_stop_and_quit_answered_within_100_ms_of_a_search(self):
        self.engine.send("position " + MIDDLEGAME)
        self.engine.send("go infinite")
        self.engine.read_for(1.0)
        for command, answer in (("isready", "readyok"), ("stop", "bestmove")):
            start = time.monotonic()
            self.engine.send(command)
            self.engine.read_until(lambda l, a=answer: l.startswith(a), 5)
            self.assertLess(time.monotonic() - start, 0.1, command)
        self.engine.send("go infinite")
        self.engine.read_for(0.5)
        start = time.monotonic()
        self.engine.send("quit")
        self.assertEqual(self.engine.wait_exit(5), 0)
        self.assertLess(time.monotonic() - start, 0.5, "quit")

    def test_queued_rounds_each_get_their_bestmove(self):
        # One bestmove for every go of a web page's queued rounds.
        rounds = 200
        self.engine.send_queued_rounds(rounds)
        seen = []
        deadline = time.monotonic() + 120
        while sum(l.startswith("bestmove") for l in seen) < rounds:
            self.assertLess(time.monotonic(), deadline, seen[-5:])
            seen += self.engine.read_for(0.5)
        seen += self.engine.sync()
        self.assertEqual(sum(l.startswith("bestmove") for l in seen), rounds)

    def test_multipv_3(self):
        self.engine.send("setoption name MultiPV value 3")
        _, _, lines = self.go_and_check("go depth 8", MIDDLEGAME)
        last = {}
        for line in lines:
            m = re.search(r" depth (\d+) .*multipv (\d) .* pv (\S+)", line)
            if m and int(m.group(1)) == 8 and "bound" not in line:
                last[int(m.group(2))] = m.group(3)
        self.assertEqual(sorted(last), [1, 2, 3], lines[-6:])
        self.assertEqual(len(set(last.values())), 3, last)

    def test_chess960_castling_and_a_search_from_a_chess960_start(self):
        self.engine.send("setoption name UCI_Chess960 value true")
        # King takes rook, from a start with KQkq letters.
        self.engine.send("position fen 1r2k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1")
        self.engine.send("go depth 3 searchmoves e1c1")
        self.assertEqual(self.engine.bestmove(20)[0], "e1b1")
        start = "fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1"
        position = start + " moves g2g3 g7g6"
        self.go_and_check("go depth 8", position)


class Xboard(unittest.TestCase):
    def test_the_move_comes_without_further_input(self):
        # The move of a search is played by the engine's own thread (a task
        # in the single-threaded engine), not when the next line arrives.
        engine = EngineProcess()
        try:
            for line in ("xboard", "protover 2", "new", "st 1",
                         "setboard " + MIDDLEGAME[len("fen "):], "go"):
                engine.send(line)
            move = engine.read_until(lambda l: l.startswith("move "), 10)[-1]
            self.assertRegex(move, r"^move [a-h][1-8][a-h][1-8]")
            engine.send("ping 3")
            engine.read_until(lambda l: l == "pong 3", 5)
            engine.send("quit")
            self.assertEqual(engine.wait_exit(10), 0)
        finally:
            engine.close()


if __name__ == "__main__":
    unittest.main()
