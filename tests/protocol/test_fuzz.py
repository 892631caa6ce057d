"""Malformed input never crashes or hangs the engine, and never changes the
game: random and hand-picked bad lines, then a check that the position and
the search still work."""
import random
import time
import unittest

from uci_harness import EngineTestCase

WORDS = ["go", "position", "setoption", "name", "value", "startpos", "fen", "moves",
         "searchmoves", "wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes",
         "mate", "movetime", "ponder", "infinite", "Hash", "Threads", "MultiPV", "UCI_Elo",
         "e2e4", "e7e5", "e1g1", "O-O", "a7a8q", "0000", "dump",
         "-1", "0", "-99999999999", "99999999999999999999", "1e9", "+5", "0x10", "", "\t",
         "\r", "k7/8/8/8/8/8/8/K7", "w", "b", "-", "KQkq", "\x01", "\x7f", "\xff"]

HAND_PICKED = [
    "position fen",
    "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
    "position fen k7/8/8/8/8/8/8/7K w - - 0 1 moves",
    "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1",
    "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
    "position fen K7/8/8/8/8/8/8/7K w - - 0 1",
    "position startpos moves e2e4 e7e5 e4e5",
    "position startpos moves " + "e2e4 " * 300,
    "position startpos moves e7e8q",
    "position moves e2e4",
    "setoption name Hash value",
    "setoption name Threads value -99999999999",
    "setoption name MultiPV value 99999999999999999999",
    "setoption name UCI_Elo value abc",
    "setoption value 5",
    "setoption name value value value",
    "go wtime", "go nodes", "go depth", "go searchmoves", "go searchmoves zzzz depth",
    "perft", "divide", "perft abc",
    "\r", "\x00", "\x00go depth 1", " " * 5000, "x" * 100000,
    "go " + "depth " * 1000,
    "stop", "ponderhit",
]


def random_line(rng):
    kind = rng.random()
    if kind < 0.7:
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 12)))
    if kind < 0.9:
        return "".join(chr(rng.randint(1, 255)) for _ in range(rng.randint(1, 200)))
    return rng.choice(["go ", "position ", "setoption name "]) + "".join(
        chr(rng.randint(32, 126)) for _ in range(rng.randint(1, 80)))


class Fuzz(EngineTestCase):
    def test_bad_lines(self):
        rng = random.Random(20261221)
        lines = HAND_PICKED + [random_line(rng) for _ in range(2000)]
        for i, line in enumerate(lines):
            # A random line may well start a search (a bare "go" among them):
            # each is followed by stop, and the engine must stay responsive.
            if "\n" in line:
                line = line.replace("\n", " ")
            self.engine.send(line.encode("latin-1") if isinstance(line, str) else line)
            self.engine.send("stop")
            if i % 25 == 0:
                self.engine.sync(20)
        self.engine.sync(30)
        # The engine still plays: a clean position and a search.
        self.engine.send("setoption name Threads value 1")
        self.engine.send("setoption name MultiPV value 1")
        self.engine.send("setoption name Hash value 4")
        self.engine.send("setoption name UCI_LimitStrength value false")
        self.engine.send("setoption name NullMove value true")
        self.go_and_check("go depth 4")

    def test_binary_garbage_with_carriage_returns(self):
        rng = random.Random(7)
        blob = bytes(rng.randint(0, 255) for _ in range(20000))
        self.engine.send_raw(blob + b"\nstop\n")
        self.engine.sync(20)
        self.engine.send("stop")
        self.engine.send_raw(b"position startpos moves e2e4\r\n")
        self.engine.send_raw(b"go depth 2\r\n")
        move, _, _ = self.engine.bestmove(20)
        self.assert_legal(move, "startpos moves e2e4")


if __name__ == "__main__":
    unittest.main()
