"""Endgame tablebases through the executable, as an interface uses them:
the folder option and its message, tbhits and the tables' score at a
tablebase root in UCI and xboard, the moves kept, MultiPV over them, no
tables at a limited strength, and a clear line and a working engine for a
folder that is missing, empty or holds a damaged file.

The tables come from QUILL_SYZYGY_PATH, else the reference data beside the
source tree where it is there (every 3- and 4-piece table and five of 5
pieces), else the small set kept with the tests (every 3-piece table and a
few of 4 pieces); positions of 5 pieces are tried where their tables are."""
import os
import re
import shutil
import tempfile
import unittest

from uci_harness import EngineTestCase
from xboard_harness import XboardEngine

SOURCE_DIR = os.environ.get("QUILL_SOURCE_DIR", "")
REFERENCE_TABLES = os.path.join(SOURCE_DIR, "..", "shared", "data", "syzygy")
TABLES = os.environ.get("QUILL_SYZYGY_PATH") or (
    REFERENCE_TABLES if os.path.isdir(REFERENCE_TABLES) else os.path.join(SOURCE_DIR, "tests", "data", "syzygy"))
HAVE_TABLES = os.path.isfile(os.path.join(TABLES, "KQvK.rtbw"))
NEED_TABLES = unittest.skipUnless(HAVE_TABLES, "no Syzygy tables at %s: skipped" % TABLES)
ENDINGS = sorted(f[:-5] for f in os.listdir(TABLES) if f.endswith(".rtbw")) if HAVE_TABLES else []
# What the engine says of the folder.
FOUND = "Syzygy tablebases: %d found, the largest of %d pieces" % (
    len(ENDINGS), max((len(e) - 1 for e in ENDINGS), default=0))
HAVE_FIVE = "KRPvKR" in ENDINGS

# Positions with the tables' answers and the moves that keep the result;
# late in the fifty moves only the wins that still come in time count.
KQK = "8/8/8/8/8/3k4/8/3KQ3 w - - 0 1"
KQK_WINS = {"d1c1", "e1f1", "e1g1", "e1h1", "e1d2", "e1e2", "e1f2", "e1g3", "e1b4", "e1h4", "e1a5",
            "e1e5", "e1e6", "e1e7", "e1e8"}
LUCENA = "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1"
LUCENA_WINS = {"c1b1", "c1d1", "c1e1", "c1f1", "c1g1", "c1h1", "c1c3", "c1c4", "c1c5", "c1c6",
               "c1c7", "c1c8"}
KRK_LOSS = "8/8/8/8/8/3k4/8/3KR3 b - - 0 1"
KPK_DRAW = "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1"
KPK_WIN = "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"
# Queen against queen: two checks win.
KQKQ = "8/8/8/8/6Q1/7K/8/q4k2 w - - 0 1"
KQKQ_WINS = {"g4g2", "g4f3"}
# A won root with many winning moves: Lucena's position where its tables
# are, else a rook ending.
MANY_WINS, MANY_WINS_MOVES = (LUCENA, LUCENA_WINS) if HAVE_FIVE else (
    "k7/8/1K6/r7/8/8/8/3R4 w - - 0 1",
    {"b6a5", "d1c1", "d1e1", "d1f1", "d1g1", "d1h1", "d1d2", "d1d3", "d1d4", "d1d6", "d1d7", "d1d8"})
# The pawn push (the king's capture) zeroes at once, but the rook mates in
# two (in one): the mating move, the mate and the zeroing move.
MATE_OVER_ZEROING = ("8/k1K5/7P/8/8/8/5r2/3R4 w - - 0 1", "d1a1", "2", "h6h7") if HAVE_FIVE else (
    "k7/8/1K6/r7/8/8/8/3R4 w - - 0 1", "d1d8", "1", "b6a5")
# A middlegame-like ending beyond the tables whose captures lead into them.
INTO_TABLES = "7k/8/8/8/3qQ3/8/5P2/2K5 w - - 0 1"

TABLEBASE_WIN = 29000  # the tables' wins score above this, below every mate
SCORE = re.compile(r" score (cp|mate) (-?\d+)")


def last_score(lines):
    scores = [SCORE.search(l) for l in lines if " pv " in l]
    scores = [m for m in scores if m]
    return (scores[-1].group(1), int(scores[-1].group(2))) if scores else None


class UciWithTables(EngineTestCase):
    def set_tables(self, folder):
        self.engine.send("setoption name SyzygyPath value " + folder)
        return self.engine.sync()

    def search(self, fen, go="go depth 8"):
        self.engine.send("position fen " + fen)
        self.engine.send(go)
        return self.engine.bestmove(60)

    @NEED_TABLES
    def test_tablebase_roots_show_the_tables_result_and_keep_it(self):
        self.assertEqual(self.set_tables(TABLES), ["info string " + FOUND])
        cases = [(KQK, "win", KQK_WINS), (MANY_WINS, "win", MANY_WINS_MOVES), (KRK_LOSS, "loss", None),
                 (KPK_DRAW, "draw", None), (KPK_WIN, "win", {"e6d6", "e6f6"}),
                 (KQK.replace(" 0 1", " 91 1"), "win", {"e1e5"}), (KQKQ, "win", KQKQ_WINS)]
        for fen, result, moves in cases:
            with self.subTest(fen=fen):
                move, _, lines = self.search(fen)
                kind, value = last_score(lines)
                if result == "win":
                    self.assertTrue(kind == "mate" and value > 0 or value > TABLEBASE_WIN, lines[-3:])
                elif result == "loss":
                    self.assertTrue(kind == "mate" and value < 0 or value < -TABLEBASE_WIN, lines[-3:])
                else:
                    self.assertEqual((kind, value), ("cp", 0))
                if moves:
                    self.assertIn(move, moves)
                info = [l for l in lines if " nodes " in l]
                self.assertTrue(all(" tbhits " in l for l in info), info[-2:])

    @NEED_TABLES
    def test_interior_probes_count_and_stay_out_of_middlegames(self):
        self.set_tables(TABLES)
        _, _, lines = self.search(INTO_TABLES, "go depth 6")
        hits = [int(re.search(r" tbhits (\d+)", l).group(1)) for l in lines if " tbhits " in l]
        self.assertTrue(hits and hits[-1] > 0, lines[-3:])
        # The start position has no capture into the tables: no tbhits at all.
        self.engine.send("position startpos")
        self.engine.send("go depth 6")
        _, _, lines = self.engine.bestmove(60)
        self.assertFalse([l for l in lines if "tbhits" in l])

    @NEED_TABLES
    def test_multipv_and_searchmoves_over_the_kept_moves(self):
        self.set_tables(TABLES)
        self.engine.send("setoption name MultiPV value 20")
        self.engine.send("position fen " + MANY_WINS)
        self.engine.send("go depth 4")
        move, _, lines = self.engine.bestmove(60)
        firsts = {l.split(" pv ")[1].split()[0] for l in lines if " pv " in l}
        self.assertTrue(firsts and firsts <= MANY_WINS_MOVES, firsts)
        # searchmoves with only drawing or losing moves: the best of them.
        self.engine.send("setoption name MultiPV value 1")
        self.engine.send("position fen " + KQK)
        self.engine.send("go depth 4 searchmoves e1e3 e1e4")
        move, _, lines = self.engine.bestmove(60)
        self.assertIn(move, {"e1e3", "e1e4"})
        self.assertEqual(last_score(lines), ("cp", 0))

    @NEED_TABLES
    def test_a_mate_in_sight_beats_the_shortest_distance_to_zeroing(self):
        self.set_tables(TABLES)
        self.engine.send("setoption name MultiPV value 2")
        fen, mating, mate, zeroing = MATE_OVER_ZEROING
        move, _, lines = self.search(fen)
        self.assertEqual(move, mating)
        # The shortest move stays the tables' win and the next line.
        last = [l for l in lines if " depth 8 " in l and " pv " in l]
        shown = [(l.split(" pv ")[1].split()[0],) + SCORE.search(l).groups() for l in last]
        self.assertEqual(shown[0], (mating, "mate", mate))
        self.assertEqual(shown[1][:2], (zeroing, "cp"))
        self.assertGreater(int(shown[1][2]), TABLEBASE_WIN)

    @NEED_TABLES
    def test_limited_strength_plays_without_the_tables(self):
        self.set_tables(TABLES)
        self.engine.send("setoption name UCI_LimitStrength value true")
        self.engine.send("setoption name UCI_Elo value 1500")
        _, _, lines = self.search(KQK, "go depth 4")
        self.assertFalse([l for l in lines if "tbhits" in l])

    def test_missing_empty_and_damaged_folders_leave_a_working_engine(self):
        with tempfile.TemporaryDirectory() as empty:
            self.assertEqual(self.set_tables(os.path.join(empty, "none")),
                             ["info string tablebase folder %s does not exist" % os.path.join(empty, "none"),
                              "info string Syzygy tablebases: 0 found"])
            self.assertEqual(self.set_tables(empty), ["info string Syzygy tablebases: 0 found"])
            move, _, _ = self.search(KQK, "go depth 3")
            self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
            # A table cut short, one of noise with a plausible size, and one
            # whose name says an ending it does not hold.
            with open(os.path.join(empty, "KQvK.rtbw"), "wb") as f:
                f.write(b"\x71\xe8\x23\x5d" + b"\0" * 96)
            with open(os.path.join(empty, "KRvK.rtbw"), "wb") as f:
                f.write(bytes((i * 37) & 255 for i in range(64 * 5 + 16)))
            if HAVE_TABLES:
                shutil.copy(os.path.join(TABLES, "KQvK.rtbw"), os.path.join(empty, "KPvK.rtbw"))
            lines = self.set_tables(empty)
            self.assertRegex(lines[-1], r"^info string Syzygy tablebases: [23] found, the largest of 3 pieces$")
            for fen in (KQK, KRK_LOSS, KPK_WIN, KQK):
                move, _, lines = self.search(fen, "go depth 4")
                self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
            said = [l for l in self.engine.sync() + self.engine.log if l.startswith("info string tablebase file")]
            for name in ("KQvK", "KRvK") + (("KPvK",) if HAVE_TABLES else ()):
                told = [l for l in said if name + ".rtbw" in l]
                self.assertEqual(len(told), 1, said)
                self.assertTrue(told[0].endswith("; its ending is left out"), told)


class XboardWithTables(unittest.TestCase):
    @NEED_TABLES
    def test_egtpath_and_the_tables_score_in_thinking_lines(self):
        engine = XboardEngine()
        try:
            feature = engine.handshake()
            self.assertIn(' egt="syzygy"', feature)
            engine.send("egtpath syzygy " + TABLES)
            self.assertIn("# " + FOUND, engine.ping())
            engine.send("post")
            engine.send("setboard " + MANY_WINS)
            engine.send("sd 6")
            engine.send("go")
            move, lines = engine.engine_move(60)
            thinking = [l for l in lines if re.match(r"^ *\d+ +-?\d+ ", l)]
            self.assertTrue(thinking, lines)
            self.assertGreater(int(thinking[-1].split()[1]), TABLEBASE_WIN, thinking[-1])
            self.assertIn(move, MANY_WINS_MOVES)
        finally:
            engine.close()


if __name__ == "__main__":
    unittest.main()
