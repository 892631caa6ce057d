"""The evaluation network through the real executable, in both protocols:
the options, a network file written here (its score computed here too, by
the integer formula), files that must not load and leave the network in
use as it was, and searches with the network."""
import array
import os
import random
import struct
import subprocess
import tempfile
import unittest
import zlib

from uci_harness import ENGINE, EngineTestCase
from xboard_harness import XboardTestCase

INPUTS, HIDDEN, QA, QB, SCALE = 768, 256, 255, 64, 400
PIECES = "PNBRQK"


class Network:
    """A network of random weights, its file image and its integer output."""

    def __init__(self, seed, hidden=HIDDEN):
        rng = random.Random(seed)
        self.hidden = hidden
        self.features = array.array("h", (rng.randint(-20, 20) for _ in range(INPUTS * hidden)))
        self.bias = array.array("h", (rng.randint(0, 200) for _ in range(hidden)))
        self.output = array.array("h", (rng.randint(-30, 30) for _ in range(2 * hidden)))
        self.output_bias = rng.randint(-5000, 5000)

    def image(self):
        payload = b"".join(struct.pack("<%dh" % len(a), *a)
                           for a in (self.features, self.bias, self.output))
        payload += struct.pack("<i", self.output_bias)
        header = struct.pack("<4s7I", b"QNNU", 1, INPUTS, self.hidden, QA, QB, SCALE,
                             len(payload))
        return header + payload + struct.pack("<I", zlib.crc32(header + payload))

    def score(self, fen):
        """The side to move's score of a FEN, as the engine must compute it."""
        placement, side = fen.split()[:2]
        pieces = []  # (colour 0 White / 1 Black, type 0..5, square a1 = 0)
        for rank, row in enumerate(placement.split("/")):
            file = 0
            for c in row:
                if c.isdigit():
                    file += int(c)
                    continue
                pieces.append((0 if c.isupper() else 1, PIECES.index(c.upper()),
                               (7 - rank) * 8 + file))
                file += 1
        acc = []
        for view in (0, 1):
            values = list(self.bias)
            for colour, kind, square in pieces:
                own = 0 if colour == view else 6
                index = (own + kind) * 64 + (square if view == 0 else square ^ 56)
                row = self.features[index * HIDDEN:(index + 1) * HIDDEN]
                values = [v + w for v, w in zip(values, row)]
            acc.append(values)
        stm = 0 if side == "w" else 1
        total = 0
        for half, values in enumerate((acc[stm], acc[1 - stm])):
            weights = self.output[half * HIDDEN:(half + 1) * HIDDEN]
            for v, w in zip(values, weights):
                v = min(max(v, 0), QA)
                total += v * v * w
        out = trunc_div((trunc_div(total, QA) + self.output_bias) * SCALE, QA * QB)
        return max(-20000, min(20000, out))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2k5/8/3P4/8/8/5K2/8 w - - 0 1",
]


class Files:
    """A scratch folder with a good network, a second one and bad files."""

    def make_files(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.net = Network(1)
        self.good = self.write("good.nnue", self.net.image())
        image = self.net.image()
        flipped = bytearray(image)
        flipped[5000] ^= 4
        self.bad = {
            "cut": self.write("cut.nnue", image[:len(image) // 3]),
            "foreign": self.write("wide.nnue", Network(2, hidden=16).image()),
            "flipped": self.write("flipped.nnue", bytes(flipped)),
            "text": self.write("notes.txt", b"a network, honestly\n"),
            "missing": os.path.join(self.folder.name, "no-such.nnue"),
        }

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def network_line(lines):
    found = [l for l in lines if l.startswith("network ")]
    return found[-1] if found else None


class UciNetwork(EngineTestCase, Files):
    def setUp(self):
        super().setUp()
        self.make_files()

    def eval_lines(self, position):
        self.engine.send("position " + position)
        self.engine.send("eval")
        return self.engine.read_until(lambda l: l.startswith("eval: "), 10) + self.engine.sync()

    def test_options_are_listed(self):
        lines = self.engine.uci()
        self.assertIn("option name Use NNUE type check default false", lines)
        self.assertIn("option name EvalFile type string default <internal>", lines)

    def test_the_network_scores_as_the_formula(self):
        # Off: the classical table alone; on: the built-in network's line.
        self.assertIsNone(network_line(self.eval_lines("startpos")))
        self.engine.send("setoption name Use NNUE value true")
        self.assertRegex(network_line(self.eval_lines("startpos")),
                         r"^network <internal>: -?\d+ \(side to move's view\)$")
        # A limited strength plays with the classical evaluation: no network line.
        self.engine.send("setoption name UCI_LimitStrength value true")
        self.assertIsNone(network_line(self.eval_lines("startpos")))
        self.engine.send("setoption name UCI_LimitStrength value false")
        self.engine.send("setoption name EvalFile value " + self.good)
        self.assertEqual(self.engine.sync(), ["info string EvalFile %s: network loaded" % self.good])
        for fen in FENS:
            with self.subTest(fen=fen):
                self.assertEqual(network_line(self.eval_lines("fen " + fen)),
                                 "network %s: %d (side to move's view)" % (self.good,
                                                                          self.net.score(fen)))

    def test_files_that_do_not_load_keep_the_network(self):
        self.engine.send("setoption name EvalFile value " + self.good)
        self.engine.send("setoption name Use NNUE value true")
        self.engine.sync()
        expected = "network %s: %d (side to move's view)" % (self.good, self.net.score(FENS[1]))
        reasons = {"cut": "truncated", "foreign": "another architecture", "flipped": "checksum",
                   "text": "not a network file", "missing": "cannot open"}
        for kind, path in self.bad.items():
            with self.subTest(kind=kind):
                self.engine.send("setoption name EvalFile value " + path)
                lines = self.engine.sync()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("info string EvalFile %s: " % path), lines)
                self.assertIn(reasons[kind], lines[0])
                self.assertTrue(lines[0].endswith("; the network stays " + self.good), lines)
                self.assertEqual(network_line(self.eval_lines("fen " + FENS[1])), expected)
        # A search with the network plays a legal move.
        move, _, _ = self.go_and_check("go depth 5", "fen " + FENS[1])

    def test_bench_counts_its_own_tree(self):
        def bench(extra=""):
            self.engine.send("bench 1 1 6" + extra)
            line = self.engine.read_until(lambda l: " nodes in " in l, 120)[-1]
            return int(line.split()[0])
        classical = bench()
        self.engine.send("setoption name Use NNUE value true")
        first = bench()
        self.assertNotEqual(first, classical)
        self.assertEqual(bench(), first)  # a fresh search each time: the same tree
        self.engine.send("setoption name Use NNUE value false")
        self.assertEqual(bench(), classical)
        # "nnue" asks for the network without the option, here and on the
        # command line; with another file loaded, that file's network.
        self.assertEqual(bench(" nnue"), first)
        run = subprocess.run([ENGINE, "bench", "1", "1", "6", "nnue"], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        self.assertEqual(int(run.stdout.decode().split()[0]), first)
        self.engine.send("setoption name EvalFile value " + self.good)
        self.engine.sync()
        self.assertNotIn(bench(" nnue"), (first, classical))
        self.assertEqual(bench(), classical)


class XboardNetwork(XboardTestCase, Files):
    def setUp(self):
        super().setUp()
        self.make_files()

    def test_options_and_notes_in_xboard_form(self):
        self.engine.send("option EvalFile=" + self.bad["cut"])
        lines = self.engine.ping()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("# EvalFile %s: truncated" % self.bad["cut"]), lines)
        self.engine.send("option EvalFile=" + self.good)
        self.assertEqual(self.engine.ping(), ["# EvalFile %s: network loaded" % self.good])
        self.engine.send("option Use NNUE=1")
        self.engine.send("setboard " + FENS[2])
        self.engine.send("eval")
        lines = self.engine.read_until(lambda l: l.startswith("network "), 10)
        self.assertEqual(lines[-1], "network %s: %d (side to move's view)" %
                         (self.good, self.net.score(FENS[2])))
        self.assert_plays()


if __name__ == "__main__":
    unittest.main()
