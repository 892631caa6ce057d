"""What real interfaces do to a UCI engine: Chess960 games in king-takes-rook
notation, pondering with limited strength, limited strength on a clock and in
analysis through UCI and xboard alike, MultiPV on a clock, analysis that has
nothing left to search, searches limited by depth, nodes or mate
distance, settings changed mid-search, CRLF lines and odd option values."""
import glob
import os
import re
import tempfile
import time
import unittest

from uci_harness import ENGINE, EngineProcess, EngineTestCase
from xboard_harness import THINKING, XboardEngine

FILES = "abcdefgh"


class Placement:
    """Piece placement only, enough to know what stands where while a game is
    played in UCI coordinates (Chess960 castling as king takes rook)."""

    def __init__(self, fen):
        self.squares = {}
        rows = fen.split()[0].split("/")
        for r, row in enumerate(rows):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                else:
                    self.squares[FILES[f] + str(8 - r)] = c
                    f += 1

    def own(self, square, piece):
        other = self.squares.get(square)
        return other is not None and other.isupper() == piece.isupper()

    def play(self, move):
        """Applies a move; returns "castle" for a king taking its own rook."""
        src, dst, promo = move[:2], move[2:4], move[4:]
        piece = self.squares.get(src)
        if piece is None:
            raise AssertionError("no piece on %s for %s" % (src, move))
        if piece in "Kk" and self.own(dst, piece):
            rank = src[1]
            king_side = FILES.index(dst[0]) > FILES.index(src[0])
            del self.squares[src]
            rook = self.squares.pop(dst)
            self.squares[("g" if king_side else "c") + rank] = piece
            self.squares[("f" if king_side else "d") + rank] = rook
            return "castle"
        if piece in "Kk" and abs(FILES.index(dst[0]) - FILES.index(src[0])) > 1:
            return "king-two-squares"
        if piece in "Pp" and src[0] != dst[0] and dst not in self.squares:
            del self.squares[dst[0] + src[1]]  # en passant
        del self.squares[src]
        self.squares[dst] = (promo.upper() if piece.isupper() else promo) if promo else piece
        return "move"


def e_file_chess960_starts():
    """The 18 Chess960 starts with the king on e and the rooks on a and h."""
    starts = []
    for light in "bdf":
        for dark in "cg":
            rest = [f for f in "bcdfg" if f not in (light, dark)]
            for queen in rest:
                rank = {"a": "R", "e": "K", "h": "R", light: "B", dark: "B", queen: "Q"}
                row = "".join(rank.get(f, "N") for f in FILES)
                starts.append("%s/pppppppp/8/8/8/8/PPPPPPPP/%s w HAha - 0 1" % (row.lower(), row))
    return starts


def pv_of(line):
    return line.split(" pv ", 1)[1].split() if " pv " in line else []


class Chess960Notation(EngineTestCase):
    def setUp(self):
        super().setUp()
        self.engine.send("setoption name UCI_Chess960 value true")

    def search(self, fen, go):
        self.engine.send("position fen " + fen)
        self.engine.send(go)
        return self.engine.bestmove(20)

    def test_castling_is_written_king_takes_rook(self):
        cases = [
            # king on e with rooks on a and h, either form read
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "searchmoves e1h1", "e1h1"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "searchmoves e1g1", "e1h1"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "searchmoves e1c1", "e1a1"),
            ("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "searchmoves e8g8", "e8h8"),
            # a Chess960 position given with KQkq letters
            ("1r2k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", "searchmoves e1g1", "e1h1"),
            ("1r2k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", "searchmoves e1c1", "e1b1"),
        ]
        for fen, restriction, expected in cases:
            with self.subTest(fen=fen, restriction=restriction):
                move, _, _ = self.search(fen, "go depth 3 " + restriction)
                self.assertEqual(move, expected)

    def test_each_move_of_a_line_is_written_from_its_own_position(self):
        # White's rights name a1, Black's h8: Black's castling is b8h8, not b8g8.
        fen = "1k5r/pppppppp/8/8/8/8/PPPPPPPP/RK6 w Ah - 0 1"
        for go in ["go depth 2 searchmoves b1a1", "go depth 6"]:
            with self.subTest(go=go):
                move, ponder, lines = self.search(fen, go)
                for line in [l for l in lines if " pv " in l] + ["x pv %s %s" % (move, ponder or "")]:
                    board = Placement(fen)
                    for step in pv_of(line):
                        self.assertNotEqual(board.play(step), "king-two-squares", line)

    def test_standard_castling_without_the_option(self):
        self.engine.send("setoption name UCI_Chess960 value false")
        move, _, _ = self.search("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "go depth 3 searchmoves e1h1")
        self.assertEqual(move, "e1g1")

    def test_games_from_the_e_file_starts_play_only_legal_moves(self):
        starts = e_file_chess960_starts()
        self.assertEqual(len(starts), 18)
        self.assertIn("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", starts)
        castlings = 0
        # Both sides played by the engine on a clock, every move checked
        # against the position before it is played on.
        for start in starts[::4] + [starts[-1]]:
            with self.subTest(start=start):
                board = Placement(start)
                moves = []
                clock = 1000
                for _ in range(50):
                    self.engine.send("position fen %s moves %s" % (start, " ".join(moves)))
                    self.engine.send("go wtime %d btime %d winc 20 binc 20" % (clock, clock))
                    move, _, lines = self.engine.bestmove(20)
                    if move == "0000":
                        break
                    self.assertRegex(move, r"^[a-h][1-8][a-h][1-8][nbrq]?$")
                    kind = board.play(move)
                    self.assertNotEqual(kind, "king-two-squares", "%s after %s" % (move, moves))
                    castlings += kind == "castle"
                    moves.append(move)
                    self.engine.send("position fen %s moves %s" % (start, " ".join(moves)))
                    errors = [l for l in self.engine.sync() if "illegal" in l or "invalid" in l]
                    self.assertEqual(errors, [], moves)
        self.assertGreater(castlings, 0, "no game castled: the notation went untested")


class LimitsThatEnd(EngineTestCase):
    def test_ponder_with_limited_strength_waits_for_the_hit(self):
        for option in ["UCI_LimitStrength value true", "UCI_Elo value 1500", "Ponder value true"]:
            self.engine.send("setoption name " + option)
        for ending in ["ponderhit", "stop"]:
            with self.subTest(ending=ending):
                self.engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6")
                self.engine.send("go ponder wtime 10000 btime 10000 winc 100 binc 100")
                early = self.engine.read_for(1.5)
                self.assertEqual([l for l in early if l.startswith("bestmove")], [])
                start = time.monotonic()
                self.engine.send(ending)
                move, _, _ = self.engine.bestmove(5)
                self.assertLess(time.monotonic() - start, 3.0)
                self.assert_legal(move, "startpos moves e2e4 e7e5 g1f3 b8c6")

    def test_depth_and_node_limits_end_with_limited_strength(self):
        # The level's budget and the request's limit: whichever comes first.
        self.engine.send("setoption name UCI_LimitStrength value true")
        cases = [(800, "go depth 6", False), (2200, "go depth 3", True),
                 (2500, "go depth 8", True), (800, "go nodes 20000", None)]
        for elo, go, reaches_depth in cases:
            with self.subTest(elo=elo, go=go):
                self.engine.send("setoption name UCI_Elo value %d" % elo)
                start = time.monotonic()
                move, _, lines = self.go_and_check(go, timeout=20)
                self.assertLess(time.monotonic() - start, 15)
                if reaches_depth is not None:
                    depth = int(go.split()[-1])
                    depths = [int(l.split()[2]) for l in lines if l.startswith("info depth ")]
                    self.assertEqual(max(depths) == depth, reaches_depth, depths)
                    self.assertLessEqual(max(depths), depth)

    def test_go_mate_ends(self):
        cases = [
            ("fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go mate 3", 3),
            ("fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate 1", 1),
            ("startpos", "go mate 2", None),  # no mate: ends where depth 4 would
        ]
        for position, go, mate in cases:
            with self.subTest(position=position, go=go):
                _, _, lines = self.go_and_check(go, position, timeout=20)
                if mate is not None:
                    last = [l for l in lines if " pv " in l][-1]
                    found = re.search(r"score mate (\d+)", last)
                    self.assertIsNotNone(found, last)
                    self.assertLessEqual(int(found.group(1)), mate)
                else:
                    depths = [int(l.split()[2]) for l in lines if l.startswith("info depth ")]
                    self.assertLessEqual(max(depths), 4)


class AnalysisWaitsForStop(EngineTestCase):
    POSITIONS = [
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",        # mate in one
        "k7/8/2K5/8/8/8/8/7Q w - - 0 1",            # mate in two
        "8/8/4k3/8/8/4K3/8/8 w - - 0 1",            # kings only
        "8/8/4k3/8/8/4K3/4N3/8 w - - 0 1",          # knight against king
        "4k3/8/4P3/4K3/8/8/8/8 b - - 0 1",          # drawn king and pawn
        "8/8/8/3k4/8/8/1Q6/K7 b - - 100 80",        # fifty moves played
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  # mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",           # stalemate
    ]

    def test_infinite_search_reports_only_after_stop(self):
        for threads in [1, 3]:
            self.engine.send("setoption name Threads value %d" % threads)
            for fen in self.POSITIONS:
                with self.subTest(fen=fen, threads=threads):
                    self.engine.send("position fen " + fen)
                    self.engine.send("go infinite")
                    early = self.engine.read_for(0.7)
                    self.assertEqual([l for l in early if l.startswith("bestmove")], [])
                    self.engine.send("stop")
                    self.engine.bestmove(5)
                    self.assertEqual([l for l in self.engine.sync() if "bestmove" in l], [])

    def test_fifty_move_clock_of_256_saturates(self):
        fen = "8/8/8/3k4/8/8/1Q6/K7 b - - 256 80"
        self.engine.send("position fen " + fen)
        self.engine.send("dump")
        dump = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
        self.assertIn("fen: 8/8/8/3k4/8/8/1Q6/K7 b - - 255 80", dump)
        _, _, lines = self.go_and_check("go depth 10", "fen " + fen)
        self.assertIn("score cp 0 ", [l for l in lines if " pv " in l][-1])


class LimitedStrengthInBothProtocols(unittest.TestCase):
    """A level is a node budget: UCI_LimitStrength/UCI_Elo and xboard's
    LimitStrength/Elo give the same search, on a clock and in analysis."""

    FENS = ["r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 5",
            "2r3k1/pp3ppp/4pn2/q2p4/3P4/P1Q1PN2/1P3PPP/2R3K1 b - - 0 20"]

    def run_engine(self, engine, script):
        try:
            return script(engine)
        finally:
            engine.send("quit")
            self.assertEqual(engine.wait_exit(10), 0)
            engine.close()

    def uci(self, elo, fen, infinite, threads=1):
        """(move, depth, nodes of the last line, seconds to the move)."""
        def script(e):
            e.uci()
            e.send("setoption name Threads value %d" % threads)
            e.send("setoption name UCI_LimitStrength value true")
            e.send("setoption name UCI_Elo value %d" % elo)
            e.send("position fen " + fen)
            start = time.monotonic()
            lines = []
            if infinite:
                e.send("go infinite")
                lines = e.read_for(1.5)
                self.assertEqual(e.read_for(1.0), [], "the search went on past its budget")
                e.send("stop")
            else:
                e.send("go wtime 60000 btime 60000 winc 600 binc 600")
            move, _, rest = e.bestmove(30)
            seconds = time.monotonic() - start
            lines += rest
            # A short search may end on a bound line, which is held back.
            last = ([l.split() for l in lines if " pv " in l] or [None])[-1]
            if last is None:
                return move, None, None, seconds
            return move, int(last[last.index("depth") + 1]), int(last[last.index("nodes") + 1]), seconds
        return self.run_engine(EngineProcess(), script)

    def xboard(self, elo, fen, infinite):
        def script(e):
            e.handshake()
            for line in ["post", "option LimitStrength=1", "option Elo=%d" % elo, "new", "force",
                         "setboard " + fen]:
                e.send(line)
            start = time.monotonic()
            if infinite:
                e.send("analyze")
                lines = e.read_for(1.5)
                self.assertEqual(e.read_for(1.0), [], "the analysis went on past its budget")
                e.send("exit")
                lines += e.ping()
                move = None
            else:
                for line in ["level 0 1 0.6", "time 6000", "otim 6000", "go"]:
                    e.send(line)
                move, lines = e.engine_move(30)
            seconds = time.monotonic() - start
            last = ([l.split() for l in lines if THINKING.match(l)] or [None])[-1]
            if last is None:
                return move, None, None, seconds
            return move, int(last[0]), int(last[3]), seconds
        return self.run_engine(XboardEngine(), script)

    def test_same_search_on_a_clock_and_in_analysis(self):
        for elo in (800, 1500, 2000):
            for fen in self.FENS:
                with self.subTest(elo=elo, fen=fen):
                    on_clock = self.uci(elo, fen, False)
                    self.assertEqual(self.xboard(elo, fen, False)[:3], on_clock[:3])
                    # A budget of these levels is a fraction of a second;
                    # the move then waits for a share of the 3 s that full
                    # strength would plan at 60+0.6, never all of it.
                    self.assertLess(on_clock[3], 5.0)
                    analysed = self.uci(elo, fen, True)
                    self.assertIsNotNone(analysed[2])
                    self.assertEqual(self.xboard(elo, fen, True)[1:3], analysed[1:3])
                    self.assertEqual(analysed[0], on_clock[0])

    def test_levels_search_deeper_as_they_rise(self):
        fen = self.FENS[0]
        nodes = [self.uci(elo, fen, True)[2] for elo in (800, 1200, 1600, 2000)]
        self.assertEqual(nodes, sorted(set(nodes)), nodes)

    def test_threads_add_no_strength_to_a_level(self):
        fen = self.FENS[1]
        self.assertEqual(self.uci(1800, fen, False, threads=4)[:3], self.uci(1800, fen, False)[:3])


class MultiPvOnAClock(EngineTestCase):
    FEN = "k5r1/p4b2/2P5/5p2/3P1P2/4QBrq/P5P1/4R1K1 w - - 0 1"

    def legal_line(self, moves):
        self.engine.send("position fen %s moves %s" % (self.FEN, " ".join(moves)))
        return [l for l in self.engine.sync() if "illegal" in l]

    def test_lines_are_legal_and_bestmove_ends_the_last_first_line(self):
        self.engine.send("setoption name MultiPV value 8")
        self.engine.send("setoption name Threads value 4")
        checked = set()
        for run in range(8):
            with self.subTest(run=run):
                self.engine.send("position fen " + self.FEN)
                self.engine.send("go movetime %d" % (150 + 50 * (run % 4)))
                move, _, lines = self.engine.bestmove(10)
                pvs = [l for l in lines if " pv " in l]
                self.assertTrue(pvs)
                for line in pvs:
                    self.assertNotIn(" 0000", line)
                    self.assertNotIn("  ", line)
                    moves = tuple(pv_of(line))
                    self.assertTrue(moves, line)
                    if moves not in checked:
                        checked.add(moves)
                        self.assertEqual(self.legal_line(moves), [], line)
                first = [l for l in pvs if " multipv 1 " in l][-1]
                self.assertEqual(pv_of(first)[0], move, first)

    def test_no_bound_line_in_the_first_seconds(self):
        # Interfaces show every line as the main line: a fail high or low
        # printed early would stand there as the engine's choice. Bound lines
        # come only after 3 s, and the last line is that of the move played.
        self.engine.send("setoption name MultiPV value 1")
        for position in ["fen " + self.FEN, "startpos",
                         "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"]:
            for go in ["go depth 9", "go movetime 1500"]:
                with self.subTest(position=position, go=go):
                    move, _, lines = self.go_and_check(go, position)
                    pvs = [l for l in lines if " pv " in l]
                    self.assertTrue(pvs)
                    for line in pvs:
                        self.assertRegex(line, r" multipv \d+ score (cp|mate) -?\d+ pv ")
                        self.assertNotIn("  ", line)
                    self.assertEqual(pv_of(pvs[-1])[0], move, pvs[-1])


class CommandsDuringASearch(EngineTestCase):
    def test_a_command_that_stops_the_search_still_gives_its_bestmove(self):
        for command in ["setoption name Clear Hash", "setoption name Threads value 2",
                        "setoption name Hash value 8", "ucinewgame", "dump"]:
            for go in ["go infinite", "go ponder wtime 60000 btime 60000"]:
                with self.subTest(command=command, go=go):
                    self.engine.send("position startpos moves e2e4")
                    self.engine.send(go)
                    time.sleep(0.2)
                    self.engine.send(command)
                    self.engine.send("stop")
                    lines = self.engine.sync(10)
                    lines += self.engine.read_for(0.2)
                    bestmoves = [l for l in lines if l.startswith("bestmove")]
                    self.assertEqual(len(bestmoves), 1, lines[-5:])
                    self.assert_legal(bestmoves[0].split()[1], "startpos moves e2e4")


class ClockAndDisplay(EngineTestCase):
    """What interfaces show and how they time a move: movetime beside a
    clock, a root without moves, the hash fill, the monotonic clock."""

    FEN = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 3 8"

    def timed_go(self, go):
        self.engine.send("position fen " + self.FEN)
        self.engine.sync()
        start = time.monotonic()
        self.engine.send(go)
        move, _, _ = self.engine.bestmove(15)
        self.assert_legal(move, "fen " + self.FEN)
        return time.monotonic() - start

    def test_movetime_wins_over_the_clock_that_only_caps_it(self):
        cases = [
            # (go line, least seconds, most seconds)
            ("go movetime 200 wtime 100000 btime 100000", 0.15, 1.0),
            ("go wtime 100000 btime 100000 movetime 200", 0.15, 1.0),
            ("go movetime 1000 wtime 10000 btime 10000", 0.9, 2.0),
            # Less on the clock than the move may take: the clock wins.
            ("go movetime 5000 wtime 600 btime 600", 0.0, 1.5),
        ]
        for go, least, most in cases:
            with self.subTest(go=go):
                taken = self.timed_go(go)
                self.assertGreaterEqual(taken, least)
                self.assertLessEqual(taken, most)

    def test_a_root_without_moves_shows_its_score(self):
        for fen, score in [
                ("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "mate 0"),
                ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0")]:
            for go in ["go wtime 10000 btime 10000", "go depth 5", "go movetime 100"]:
                with self.subTest(fen=fen, go=go):
                    self.engine.send("position fen " + fen)
                    self.engine.send(go)
                    move, _, lines = self.engine.bestmove(10)
                    self.assertEqual(move, "0000")
                    self.assertIn("info depth 0 score " + score, lines)

    def test_the_progress_line_shows_the_hash_fill(self):
        self.engine.send("setoption name Hash value 1")
        self.engine.send("position startpos")
        self.engine.send("go movetime 2500")
        _, _, lines = self.engine.bestmove(10)
        fills = [int(m.group(1)) for m in map(re.compile(r" hashfull (\d+)$").search, lines) if m]
        self.assertTrue(fills, lines)
        # A 1 MB table is well filled after seconds of search, and never over.
        self.assertGreater(max(fills), 100)
        self.assertLessEqual(max(fills), 1000)


def faketime_library():
    """libfaketime's multi-threaded library, where Debian puts it."""
    for pattern in ["/usr/lib/*/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"]:
        found = glob.glob(pattern)
        if found:
            return found[0]
    return None


class WallClockChanges(unittest.TestCase):
    """A change of the date during a search (a time server, a resumed
    laptop, a user) must neither end the search nor stretch it: the engine
    keeps time by a monotonic clock. libfaketime moves the wall clock of
    the engine alone while it searches."""

    def test_a_jump_of_the_wall_clock_changes_nothing(self):
        library = faketime_library()
        if library is None:
            raise unittest.SkipTest("libfaketime is not installed")
        with open(ENGINE, "rb") as f:
            if b"ld-linux" not in f.read(4096):
                raise unittest.SkipTest("a static engine does not load libfaketime")
        with tempfile.TemporaryDirectory() as work:
            stamp = os.path.join(work, "offset")
            env = dict(os.environ, LD_PRELOAD=library, FAKETIME_TIMESTAMP_FILE=stamp,
                       FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1")
            for jump in ["+3600", "-3600", "+86400"]:
                with self.subTest(jump=jump):
                    with open(stamp, "w") as f:
                        f.write("+0\n")
                    engine = EngineProcess(cwd=work, env=env)
                    try:
                        engine.uci()
                        engine.send("position startpos")
                        engine.sync()
                        start = time.monotonic()
                        engine.send("go movetime 1500")
                        time.sleep(0.3)
                        with open(stamp, "w") as f:
                            f.write(jump + "\n")
                        move, _, _ = engine.bestmove(10)
                        taken = time.monotonic() - start
                        self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
                        self.assertGreater(taken, 1.3)
                        self.assertLess(taken, 3.0)
                    finally:
                        engine.close()


class CarriageReturns(unittest.TestCase):
    def test_a_crlf_session(self):
        engine = EngineProcess(with_book=True)
        try:
            engine.send_raw(b"uci\r\n")
            engine.read_until(lambda l: l == "uciok", 10)
            # With the book off, the timed search searches (book moves come
            # without any info line), and Chess960 castling follows the option.
            engine.send_raw(b"setoption name OwnBook value false\r\n")
            engine.send_raw(b"setoption name UCI_Chess960 value true\r\n")
            engine.send_raw(b"position startpos\r\n")
            engine.send_raw(b"go wtime 2000 btime 2000\r\n")
            _, _, lines = engine.bestmove(10)
            self.assertTrue(any(" pv " in l for l in lines), lines)
            engine.send_raw(b"position fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1 moves a1b1 a8b8\r\n")
            engine.send_raw(b"go depth 2 searchmoves e1g1\r\n")
            move, _, _ = engine.bestmove(10)
            self.assertEqual(move, "e1h1")
            engine.send_raw(b"isready\r\n")
            engine.read_until(lambda l: l == "readyok", 5)
            engine.send_raw(b"quit\r\n")
            self.assertEqual(engine.wait_exit(5), 0)
        finally:
            engine.close()


class HashSize(EngineTestCase):
    def virtual_kb(self):
        self.engine.sync()
        with open("/proc/%d/status" % self.engine.proc.pid) as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1])
        raise unittest.SkipTest("no VmSize in /proc")

    def test_hash_never_takes_more_than_asked(self):
        self.engine.send("setoption name Hash value 64")
        at64 = self.virtual_kb()
        self.engine.send("setoption name Hash value 127")
        at127 = self.virtual_kb()
        # 127 rounds down to 64, not up to 128.
        self.assertLess(abs(at127 - at64), 16 * 1024, (at64, at127))
        self.engine.send("setoption name Hash value 128")
        self.assertGreater(self.virtual_kb() - at64, 48 * 1024)


if __name__ == "__main__":
    unittest.main()
