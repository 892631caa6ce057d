"""The "eval" developer command through the real executable, in both
protocols: its table adds up, its score is the one "dump" prints, and it
does not disturb a search that is running."""
import re
import unittest

from uci_harness import EngineTestCase
from xboard_harness import XboardTestCase

TERMS = ["material", "piece-square", "pawns", "knights", "bishops", "rooks", "queens",
         "king safety"]
ROW = re.compile(r"^ *([a-z][a-z -]*) \|(.*)$")

# Positions with the score the engine gives them (side to move's view).
POSITIONS = [
    ("startpos", 5),
    ("startpos moves e2e4", -25),
    ("fen 8/8/8/8/8/2k5/8/KBN5 w - - 0 1", 619),
    ("fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -13379),
    ("fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", None),
    ("fen 8/8/4k3/8/8/3K4/4P3/8 b - - 0 1", None),
]


def tenths(text):
    """ "-12.3" as -123; "--" as None."""
    if text == "--":
        return None
    whole, _, fraction = text.partition(".")
    value = abs(int(whole)) * 10 + int(fraction)
    return -value if text.startswith("-") else value


def truncated(a, b):
    """a / b truncating towards zero, as the engine divides."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def parse(lines):
    """The rows (name: six values or None), phase, tapered and eval of one table."""
    rows, result = {}, {}
    for line in lines:
        found = ROW.match(line)
        if found and found.group(1) != "centipawns":
            values = [tenths(v) for v in found.group(2).replace("|", " ").split()]
            rows[found.group(1)] = values
        elif line.startswith("phase "):
            result["phase"] = int(line.split()[1])
        elif line.startswith("tapered "):
            result["tapered"] = int(line.split()[1])
        elif line.startswith("eval: "):
            result["eval"] = int(line.split()[1])
    return rows, result


class EvalTable:
    """Checks shared by both protocols."""

    def read_table(self):
        return parse(self.engine.read_until(lambda l: l.startswith("eval: "), 10))

    def check_table(self, rows, result, white_to_move):
        self.assertEqual(list(rows), TERMS + ["endgame", "total"])
        net = [0, 0]
        for name in TERMS:
            wmg, weg, bmg, beg, tmg, teg = rows[name]
            self.assertEqual((tmg, teg), (wmg - bmg, weg - beg), name)
            net = [net[0] + tmg, net[1] + teg]
        self.assertEqual(rows["endgame"][:4], [None] * 4)
        self.assertEqual(rows["total"][:4], [None] * 4)
        mg, eg = rows["total"][4:]
        self.assertEqual([net[0] + rows["endgame"][4], net[1] + rows["endgame"][5]], [mg, eg])
        phase = result["phase"]
        self.assertTrue(0 <= phase <= 256)
        blended = truncated(eg + truncated((mg - eg) * phase, 256), 10)
        self.assertEqual(result["tapered"], blended)
        self.assertEqual(result["eval"], (blended if white_to_move else -blended) + 5)


class UciEvalCommand(EngineTestCase, EvalTable):
    def test_table_adds_up_to_the_dump_score(self):
        for position, expected in POSITIONS:
            with self.subTest(position=position):
                self.engine.send("position " + position)
                self.engine.send("eval")
                rows, result = self.read_table()
                self.engine.send("dump")
                dump = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
                fen = [l[5:] for l in dump if l.startswith("fen: ")][-1]
                self.check_table(rows, result, fen.split()[1] == "w")
                self.assertEqual(result["eval"], int(dump[-1].split()[1]))
                if expected is not None:
                    self.assertEqual(result["eval"], expected)
        # The start position: both sides' material alike, every net share 0.
        self.engine.send("position startpos")
        self.engine.send("eval")
        rows, _ = self.read_table()
        self.assertEqual(rows["material"][0:2], rows["material"][2:4])
        self.assertEqual(rows["total"][4:], [0, 0])

    def test_eval_while_searching_leaves_the_search_running(self):
        self.engine.send("position startpos moves d2d4 d7d5")
        self.engine.send("go infinite")
        self.engine.read_until(lambda l: l.startswith("info depth 3 "), 30)
        self.engine.send("eval")
        rows, result = self.read_table()
        self.check_table(rows, result, True)
        self.engine.send("stop")
        move, _, _ = self.engine.bestmove(10)
        self.assert_legal(move, "startpos moves d2d4 d7d5")


class XboardEvalCommand(XboardTestCase, EvalTable):
    def test_table_in_xboard_mode(self):
        self.engine.send("setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1")
        self.engine.send("eval")
        rows, result = self.read_table()
        self.check_table(rows, result, False)
        self.assertEqual(result["eval"], -13379)
        # Trailing words are ignored; the engine still answers.
        self.engine.send("eval extra words")
        self.assertEqual(self.read_table()[1]["eval"], -13379)
        self.assertEqual(self.engine.ping(), [])


if __name__ == "__main__":
    unittest.main()
