"""The developer commands filterpgn, loadepd, runepd and pbook through the
real executable: their texts, the files they read and write, games as match
testers save them checked against the engine's own positions, the commands
typed while a search runs, and a book build ended by stop or quit."""
import os
import subprocess
import tempfile
import time
import unittest

from uci_harness import EngineProcess

# A game as fastchess and cutechess write it: book moves, scores with depth
# and time, mate scores, and the same moves in coordinates.
TESTER_GAME = """[Event "match"]
[White "engine-a"]
[Black "engine-b"]
[Result "1-0"]

1. e4 {book} e5 {book} 2. Qh5 {+0.35/12 0.5s} Nc6 {-0.20/11 0.4s}
3. Bc4 {+1.10/10 0.3s} Nf6 {-M2/20 0.1s} 4. Qxf7# {+M1/1 0s} 1-0

"""
TESTER_COORDS = ["e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7"]
TESTER_KEPT = [2, 3, 4]  # indices into TESTER_COORDS of the positions kept

MATE_SUITE = ("6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - bm Qd8#; id \"mate.1\";\n"
              "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - am Qd8#; id \"mate.2\";\n"
              "not a position at all\n")


class DevTools(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.engine = EngineProcess(cwd=self.dir.name)
        self.addCleanup(self.engine.close)
        self.engine.uci()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", newline="") as f:
            f.write(text)

    def command(self, line):
        self.engine.send(line)
        return self.engine.sync(timeout=60)

    def dump_fen(self, moves):
        self.engine.send("position startpos moves " + " ".join(moves))
        self.engine.send("dump")
        lines = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
        return [l[5:] for l in lines if l.startswith("fen: ")][-1]

    def test_filterpgn_matches_the_engines_positions(self):
        self.write("games.pgn", TESTER_GAME)
        self.assertEqual(self.command("filterpgn games.pgn"), ["all ok"])
        with open(self.path("filterPgn_out.fen")) as f:
            lines = f.read().splitlines()
        expected = ["1 " + self.dump_fen(TESTER_COORDS[:i + 1]) for i in TESTER_KEPT]
        self.assertEqual(lines, expected)
        self.assertFalse(os.path.exists(self.path("filterPgn_out.fen.tmp")))

    def test_filterpgn_failures(self):
        self.write("bad.pgn", "[Result \"1-0\"]\n1. e4 {never closed\n")
        self.write("good.pgn", TESTER_GAME)
        os.mkdir(self.path("folder"))
        # The rest of the line, blank included, follows the message.
        self.assertEqual(self.command("filterpgn missing.pgn"), ["failed to parse  missing.pgn"])
        self.assertEqual(self.command("filterpgn folder"), ["failed to parse  folder"])
        self.assertFalse(os.path.exists(self.path("filterPgn_out.fen")))
        # An output that cannot be replaced (even by root): a directory in its place.
        os.mkdir(self.path("filterPgn_out.fen"))
        self.assertEqual(self.command("filterpgn good.pgn"), ["failed to write filterPgn_out.fen"])
        self.assertEqual(self.command("filterpgn bad.pgn"),
                         ["failed to parse  bad.pgn: game 1 (line 2): comment not closed; "
                          "failed to write filterPgn_out.fen"])
        self.assertEqual(os.listdir(self.path("filterPgn_out.fen")), [])
        self.assertFalse(os.path.exists(self.path("filterPgn_out.fen.tmp")))

    def test_filterpgn_of_a_download_cut_off_in_a_comment(self):
        # Two whole games, then the third cut inside a comment; an output of
        # an earlier run is in the way.
        cut = TESTER_GAME * 2 + TESTER_GAME[:TESTER_GAME.index("0.5s")]
        line = cut[:cut.rindex("{")].count("\n") + 1
        self.write("cut.pgn", cut)
        self.write("filterPgn_out.fen", "1 stale output of another file\n")
        self.assertEqual(self.command("filterpgn cut.pgn"),
                         ["failed to parse  cut.pgn: game 3 (line %d): comment not closed; "
                          "2 games written to filterPgn_out.fen" % line])
        with open(self.path("filterPgn_out.fen")) as f:
            lines = f.read().splitlines()
        one_game = ["1 " + self.dump_fen(TESTER_COORDS[:i + 1]) for i in TESTER_KEPT]
        self.assertEqual(lines, one_game * 2)
        # Cut in its first game: nothing written, and nothing stale left.
        self.write("first.pgn", "\ufeff" + TESTER_GAME[:TESTER_GAME.index("0.5s")])
        self.assertEqual(self.command("filterpgn first.pgn"),
                         ["failed to parse  first.pgn: game 1 (line 6): comment not closed; "
                          "0 games written to filterPgn_out.fen"])
        self.assertEqual(os.path.getsize(self.path("filterPgn_out.fen")), 0)

    def test_filterpgn_fens_read_back_whatever_the_move_number(self):
        self.write("huge.pgn", '[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 99999999999999999999"]\n'
                               '[Result "1-0"]\n\n1. e4 Kd7 2. e5 1-0\n')
        self.assertEqual(self.command("filterpgn huge.pgn"), ["all ok"])
        with open(self.path("filterPgn_out.fen")) as f:
            fens = [line.split(" ", 1)[1] for line in f.read().splitlines()]
        self.assertEqual(len(fens), 3)
        for fen in fens:
            self.engine.send("position fen " + fen)
            self.engine.send("dump")
            lines = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
            self.assertIn("fen: " + fen, lines)

    def test_epd_load_and_run(self):
        self.write("mate.epd", MATE_SUITE)
        self.assertEqual(self.command("runepd"), ["0 out of 0 positions passed"])
        self.assertEqual(self.command("loadepd   mate.epd"), [])
        self.assertEqual(self.command("runepd"), ["1 out of 2 positions passed"])
        for limit in ("depth 3", "movetime 50", "nodes 5000"):
            self.assertEqual(self.command("runepd " + limit), ["1 out of 2 positions passed"], limit)
        for bad in ("runepd depth", "runepd depth x", "runepd speed 3", "runepd nodes 0"):
            self.assertEqual(self.command(bad),
                             ["info string runepd takes depth N, movetime MS or nodes N"], bad)
        # A Windows line end is no part of the file name.
        self.engine.send_raw(b"loadepd mate.epd\r\n")
        self.assertEqual(self.command("runepd"), ["1 out of 2 positions passed"])
        os.mkdir(self.path("folder"))
        for name in ("missing.epd", "folder"):
            self.assertEqual(self.command("loadepd " + name), ["failed to load epd!"], name)
            self.assertEqual(self.command("runepd"), ["0 out of 0 positions passed"])

    def test_epd_suites_as_editors_and_generators_write_them(self):
        # A byte-order mark, opcodes before bm, a best move that does not
        # read before one that does, and mates asked for with dm.
        mate = "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - -"
        suite = ("\ufeff" + mate + " bm Qd8#;\r\n" +
                 mate + ' id "x.001"; c0 "a; b"; hmvc 0; fmvn 1; bm Qd8#;\r\n' +
                 mate + " bm Nxe5 Qd8#;\r\n" +
                 mate + " dm 1;\r\n" +
                 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - dm 1;\r\n")
        self.write("suite.epd", suite)
        self.assertEqual(self.command("loadepd suite.epd"),
                         ["info string line 3: bm Nxe5 is not a legal move here; skipped"])
        self.assertEqual(self.command("runepd"), ["4 out of 5 positions passed"])

    def test_tools_typed_while_a_search_runs_stop_it_with_its_report(self):
        self.write("mate.epd", MATE_SUITE)
        self.write("games.pgn", TESTER_GAME)
        self.assertEqual(self.command("loadepd mate.epd"), [])
        for line, answer in (("runepd", "1 out of 2 positions passed"),
                             ("filterpgn games.pgn", "all ok")):
            self.engine.send("position startpos")
            self.engine.send("go infinite")
            self.engine.read_until(lambda l: l.startswith("info depth"), 10)
            self.engine.send(line)
            lines = self.engine.read_until(lambda l: l == answer, 60)
            moves = [l for l in lines if l.startswith("bestmove ")]
            self.assertEqual(len(moves), 1, lines[-5:])
            self.assertLess(lines.index(moves[0]), len(lines) - 1)
            self.assertEqual(self.command("stop"), [], "the search was over")

    def test_pbook_output_that_cannot_be_written_is_found_at_once(self):
        os.mkdir(self.path("booklines.txt"))
        self.assertEqual(self.command("pbook"), ["can't write outfile", "positions: 0"])
        self.assertEqual(self.command("pbook depth"), ["info string pbook takes depth N"])

    def wait_for_lines(self, name, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.path(name)):
                with open(self.path(name)) as f:
                    if f.read().count("\n") >= count:
                        return
            time.sleep(0.05)
        self.fail("fewer than %d lines in %s after %d s" % (count, name, timeout))

    def test_pbook_stop_and_quit_end_the_build_keeping_its_lines(self):
        # The default build is in its first depth-18 search: stop ends it,
        # and the engine goes on with the next commands.
        self.engine.send("pbook")
        time.sleep(0.5)
        self.assertEqual(self.command("pbook"), ["info string pbook is already running"])
        start = time.monotonic()
        self.assertEqual(self.command("stop"), ["positions: 0"])
        self.assertLess(time.monotonic() - start, 5)
        # A shallow build writes lines within moments; quit ends it, and the
        # lines written stay, each a whole line the book tool takes.
        self.engine.send("pbook depth 3")
        self.wait_for_lines("booklines.txt", 2, 60)
        start = time.monotonic()
        self.engine.send("quit")
        self.assertEqual(self.engine.wait_exit(10), 0)
        self.assertLess(time.monotonic() - start, 5)
        output = self.engine.read_for(1)
        with open(self.path("booklines.txt")) as f:
            lines = f.read().splitlines()
        self.assertIn("positions: %d" % len(lines), output)
        self.assertGreaterEqual(len(lines), 2)
        for line in lines:
            self.assertEqual(len(line.split()), 8, line)
        # The book tool of a native build reads them as it reads any lines.
        tool = os.path.join(os.environ.get("QUILL_BINARY_DIR", ""), "quill4-book")
        if os.environ.get("QUILL_BINARY_DIR") and os.path.exists(tool):
            r = subprocess.run([tool, "--lines", self.path("booklines.txt"), "-o",
                                self.path("book.cb")], capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
