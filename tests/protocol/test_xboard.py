"""The xboard handler end to end: handshake, games on a clock, pondering,
"?", analysis, position setup, game-end announcements, errors and exit."""
import random
import time
import unittest

from uci_harness import START_FEN
from xboard_harness import (FEATURE_LINE, MAX_THREADS, RESULT, THINKING, Referee, XboardTestCase,
                            san_candidates)


class Handshake(XboardTestCase):
    def test_feature_line_and_ping(self):
        self.assertEqual(self.feature, FEATURE_LINE)
        self.assertEqual(self.engine.ping(7), [])
        self.engine.send("accepted done")
        self.engine.send("xboard")
        self.assertEqual(self.engine.ping(8), [], "accepted and xboard are silent")
        # What interfaces send at start-up and with every game, and asks
        # nothing of this engine, is taken silently.
        for line in ["rejected san", "random", "computer", "name Fairy-Max 5.0b",
                     "rating 2100 1850", "ics -", ".", "hint", "bk"]:
            with self.subTest(line=line):
                self.engine.send(line)
                self.assertEqual(self.engine.ping(9), [])
        self.engine.send("frobnicate")
        self.assertEqual(self.engine.ping(10), ["Error (unknown command): frobnicate"])

    def test_ping_on_the_engines_move_is_answered_after_the_move(self):
        e = self.engine
        # The engine's answer to a move, and "?" followed by "ping" as xboard
        # sends them: the move, then the pong.
        for n, commands in [(5, ["st 1", "e2e4"]), (6, ["st 30", "go", "?"])]:
            for command in ["new"] + commands + ["ping %d" % n]:
                e.send(command)
            lines = e.read_until(lambda l: l == "pong %d" % n, 10)
            self.assertTrue(len(lines) > 1 and lines[-2].startswith("move "), lines[-3:])
        # While pondering or analysing it is not the engine's move: at once.
        for mode in ["hard", "analyze"]:
            with self.subTest(mode):
                e.send("new")
                e.send("st 1")
                e.send(mode)
                if mode == "hard":
                    e.send("e2e4")
                    e.engine_move(10)
                else:
                    e.send("e2e4")
                time.sleep(0.3)
                begin = time.monotonic()
                self.assertEqual([l for l in e.ping(7) if l.startswith("move ")], [])
                self.assertLess(time.monotonic() - begin, 1.0)
                e.send("exit" if mode == "analyze" else "easy")
                e.ping(8)

    def test_notes_are_comment_lines(self):
        # Without a book: the note at "xboard" and the listing of "book".
        engine = type(self.engine)()
        try:
            engine.send("xboard")
            engine.send("protover 2")
            lines = engine.read_until(lambda l: l.startswith("feature "), 10)
            engine.send("book")
            lines += engine.ping(3)
        finally:
            engine.close()
        notes = [l for l in lines if "no book found" in l]
        self.assertEqual(len(notes), 2, lines)
        for note in notes:
            self.assertTrue(note.startswith("# no book found: quill2015.cb"), note)
        self.assertFalse([l for l in lines if l.startswith("info")], lines)

    def test_perft_leaves_ping_answered_at_once(self):
        e = self.engine
        e.send("perft 7")
        time.sleep(0.2)
        begin = time.monotonic()
        self.assertEqual(e.ping(4, 5), [])
        self.assertLess(time.monotonic() - begin, 1.0)
        # Any command that needs the engine ends the count first.
        e.send("new")
        lines = e.ping(5, 5)
        self.assertRegex(lines[0], r"^perft stopped after \d+ nodes$")
        self.assertRegex(lines[1], r"^took \d+ ms$")
        self.assertLess(time.monotonic() - begin, 1.5)
        self.assert_plays()

    def test_lines_ending_in_crlf(self):
        self.engine.send_raw(b"ping 9\r\nnew\r\nst 1\r\ne2e4\r\n")
        self.assertEqual(self.engine.read_line(5), "pong 9")
        move, _ = self.engine.engine_move(10)
        self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")


class RefereedTestCase(XboardTestCase):
    """With a second engine that checks the moves."""

    def setUp(self):
        super().setUp()
        self.referee = Referee()

    def tearDown(self):
        self.referee.close()
        super().tearDown()


class GameTestCase(RefereedTestCase):
    """Plays games against random legal moves."""

    def setUp(self):
        super().setUp()
        self.rng = random.Random(11)

    def play(self, setup, clock_cs, increment_cs, max_moves, engine_white=False):
        """A game against random legal moves; xboard's clock is kept here and
        sent before every engine move, and no move may take more than the
        quarter of the clock that the time plan allows at most (plus the
        pipes' delay). Returns the moves and the result line."""
        engine = self.engine
        for line in setup:
            engine.send(line)
        moves = []
        mine = theirs = clock_cs
        result = None
        if engine_white:
            engine.send("time %d" % mine)
            engine.send("otim %d" % theirs)
            engine.send("go")
        for _ in range(max_moves):
            if not engine_white or moves:
                legal = self.referee.coordinates("startpos moves " + " ".join(moves))
                reply = self.rng.choice(legal)[1]
                engine.send("time %d" % mine)
                engine.send("otim %d" % theirs)
                moves.append(reply)
                engine.send(reply)
            start = time.monotonic()
            lines = engine.read_until(lambda l: l.startswith("move ") or RESULT.match(l), 60)
            used = time.monotonic() - start
            if RESULT.match(lines[-1]):
                result = lines[-1]
                break
            move = lines[-1].split()[1]
            self.assertLess(used * 100, mine / 4 + 30, "move %d: %.2f s of %d cs" %
                            (len(moves), used, mine))
            mine = mine - int(used * 100) + increment_cs
            moves.append(move)
            self.assertTrue(self.referee.is_legal("startpos", moves), moves)
            late = engine.read_for(0.05)
            results = [l for l in late if RESULT.match(l)]
            if results:
                result = results[0]
                break
        return moves, result


class Games(GameTestCase):
    def test_game_on_a_clock_with_time_and_otim(self):
        moves, _ = self.play(["new", "level 0 0:06 0.1", "post"], 600, 10, 30)
        self.assertGreaterEqual(len(moves), 10)

    def test_level_and_st_games_keep_the_clock(self):
        # 40 moves in 8 seconds.
        self.play(["new", "level 40 0:08 0"], 800, 0, 12, engine_white=True)
        # A second per move, exactly: never much more.
        self.engine.send("new")
        self.engine.send("st 1")
        self.engine.send("e2e4")
        start = time.monotonic()
        move, _ = self.engine.engine_move(10)
        self.assertLess(time.monotonic() - start, 1.6)
        self.assertTrue(self.referee.is_legal("startpos", ["e2e4", move]))


class BookGames(GameTestCase):
    """With the opening book: its moves take the same road as searched ones."""

    with_book = True

    def test_game_with_pondering_and_book(self):
        self.engine.send("hard")
        moves, _ = self.play(["new", "level 0 0:04 0.1", "post"], 400, 10, 16)
        self.assertGreaterEqual(len(moves), 10)


class Pondering(RefereedTestCase):
    def engine_move_and_prediction(self):
        """The engine's answer to e2e4 and the reply it ponders on."""
        self.engine.send("new")
        self.engine.send("hard")
        self.engine.send("post")
        self.engine.send("st 1")
        self.engine.send("e2e4")
        move, _ = self.engine.engine_move(10)
        lines = self.engine.read_until(lambda l: THINKING.match(l) and "(" in l, 10)
        predicted = lines[-1].split("(")[1].split(")")[0]
        fen = self.referee.fen("startpos moves e2e4 " + move)
        candidates = san_candidates(fen, predicted)
        candidates = [c for c in candidates if self.referee.is_legal("startpos", ["e2e4", move, c])]
        self.assertEqual(len(candidates), 1, predicted)
        return move, candidates[0]

    def answer_after(self, move, reply):
        """Sends the reply; returns the seconds until the engine's answer."""
        self.engine.send(reply)
        start = time.monotonic()
        answer, _ = self.engine.engine_move(10)
        self.assertTrue(self.referee.is_legal("startpos", ["e2e4", move, reply, answer]))
        return time.monotonic() - start

    def test_ponder_hit_answers_at_once(self):
        move, predicted = self.engine_move_and_prediction()
        time.sleep(1.5)  # the ponder search has used more than the second
        self.assertLess(self.answer_after(move, predicted), 0.8,
                        "a ponder hit continues the search")

    def test_ponder_miss_searches_the_real_move(self):
        move, predicted = self.engine_move_and_prediction()
        other = [c for _, c in self.referee.coordinates("startpos moves e2e4 " + move)
                 if c != predicted][0]
        self.assertGreater(self.answer_after(move, other), 0.8, "a miss starts a new search")

    def test_go_while_pondering_plays_the_side_on_move(self):
        move, _ = self.engine_move_and_prediction()
        self.engine.send("go")  # the predicted move is taken back first
        answer, _ = self.engine.engine_move(10)
        game = ["e2e4", move, answer]
        self.assertTrue(self.referee.is_legal("startpos", game))
        # The engine now plays White: it answers Black's move.
        reply = self.referee.coordinates("startpos moves " + " ".join(game))[0][1]
        self.engine.send(reply)
        answer, _ = self.engine.engine_move(10)
        self.assertTrue(self.referee.is_legal("startpos", game + [reply, answer]))

    def test_every_line_of_a_ponder_search_names_the_prediction(self):
        # A line without "(move)" would read as analysis of the position on
        # the board; the lines a ponder search holds back in its first second
        # and prints as it stops count too.
        self.engine.send("option OwnBook=0")
        for run, clock in enumerate(["st 1", "st 1", "level 0 1 0"]):
            with self.subTest(run=run):
                self.engine.send("new")
                self.engine.send("post")
                self.engine.send("hard")
                self.engine.send(clock)
                self.engine.send("time 6000")
                self.engine.send("otim 6000")
                self.engine.send("e2e4")
                self.engine.engine_move(10)
                lines = self.engine.read_for(0.5 + 0.8 * run)
                self.engine.send("force")  # stops the ponder search
                lines += self.engine.ping(run)
                thinking = [l for l in lines if THINKING.match(l)]
                self.assertTrue(thinking, lines)
                self.assertEqual([l for l in thinking if "(" not in l], [])

    def test_hits_and_misses_sent_at_once_are_never_lost(self):
        # The reply goes out the moment the engine has moved, before or after
        # its ponder search has started.
        self.engine.send("hard")
        self.engine.send("st 1")
        for round_ in range(6):
            self.engine.send("new")
            self.engine.send("sd 3")
            self.engine.send("e2e4")
            move, lines = self.engine.engine_move(10)
            pv = [l for l in lines if THINKING.match(l)]
            legal = self.referee.coordinates("startpos moves e2e4 " + move)
            # The engine's expected reply when it printed one, else any move.
            reply = legal[round_ % len(legal)][1]
            if pv and round_ % 2 == 0:
                sans = pv[-1].split()[4:]
                if len(sans) > 1:
                    for san, coord in legal:
                        if san == sans[1]:
                            reply = coord
            self.engine.send(reply)
            answer, _ = self.engine.engine_move(10)
            self.assertTrue(self.referee.is_legal("startpos", ["e2e4", move, reply, answer]))


class FixedTimePerMove(XboardTestCase):
    def test_st_moves_arrive_within_the_time(self):
        # xboard flags a move that comes after the fixed time: the engine
        # keeps its own delays out of it.
        e = self.engine
        e.send("new")
        e.send("option OwnBook=0")
        e.send("st 1")
        e.send("force")
        for n in range(10):
            with self.subTest(move=n):
                e.ping(n)
                start = time.monotonic()
                e.send("go")
                e.engine_move(5)
                taken = time.monotonic() - start
                e.send("force")
                self.assertLess(taken, 0.99)
                self.assertGreater(taken, 0.5, "most of the second is used")


class MoveNow(XboardTestCase):
    def test_question_mark_moves_at_once_and_illegal_input_keeps_thinking(self):
        self.engine.send("new")
        self.engine.send("st 30")
        self.engine.send("go")
        time.sleep(0.3)
        self.engine.send("e2e5")  # illegal: reported, the search goes on
        self.assertEqual(self.engine.read_until(lambda l: l.startswith("Illegal"), 5)[-1],
                         "Illegal move: e2e5")
        time.sleep(0.3)
        self.engine.send("?")
        start = time.monotonic()
        move, _ = self.engine.engine_move(5)
        self.assertLess(time.monotonic() - start, 1.0)
        self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
        self.assertEqual(self.engine.ping(), [])

    def test_stop_races_never_deadlock(self):
        # Short searches ended from every side: the engine must keep answering.
        rng = random.Random(3)
        commands = ["?", "force", "new", "result 1-0 {x}", "e2e4", "go", "e7e5", "undo", "?"]
        self.engine.send("st 0")
        for i in range(300):
            self.engine.send(rng.choice(commands))
            if i % 30 == 0:
                self.engine.send("new")
                self.engine.send("sd 2")
                self.engine.send("go")
            if i % 50 == 0:
                self.engine.ping(i, 20)
        self.engine.ping(1000, 20)


class Analysis(XboardTestCase):
    def test_analysis_follows_moves_undo_and_setboard_without_moving(self):
        e = self.engine
        e.send("new")
        e.send("force")
        e.send("post")
        e.send("analyze")
        self.assertTrue([l for l in self.no_move_for(1.2) if THINKING.match(l)])
        e.send("e2e4")
        lines = self.no_move_for(1.2)
        self.assertTrue([l for l in lines if THINKING.match(l)])
        e.send("undo")
        e.send("setboard 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1")
        lines = self.no_move_for(1.5)
        mates = [l for l in lines if THINKING.match(l) and l.split()[4].endswith("#")]
        self.assertTrue(mates, lines)
        # A mate in one as xboard reads it, 100000 + 1, so that it shows "#1".
        self.assertEqual({l.split()[1] for l in mates}, {"100001"})
        e.send("setboard 8/8/8/8/8/5k2/4q3/7K w - - 0 1")
        lines = [l for l in self.no_move_for(1.0) if THINKING.match(l)]
        self.assertIn("-100001", {l.split()[1] for l in lines}, lines)
        # The status request "." does not restart the analysis.
        e.send("setboard " + START_FEN)
        before = [int(l.split()[0]) for l in self.no_move_for(1.5) if THINKING.match(l)]
        for _ in range(3):
            e.send(".")
            after = [int(l.split()[0]) for l in self.no_move_for(0.4) if THINKING.match(l)]
            self.assertTrue(all(d >= max(before) for d in after), (before, after))
        # Searches that end by themselves (a mated side, a dead draw): no move,
        # no announcement, and the analysis goes on with the next position.
        for fen in ["7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/8/8/8/8/8/8/K7 w - - 0 1"]:
            e.send("setboard " + fen)
            self.assertEqual([l for l in self.no_move_for(1.0) if not THINKING.match(l)], [])
        e.send("setboard " + START_FEN)
        lines = self.no_move_for(1.5)
        self.assertTrue([l for l in lines if THINKING.match(l)], lines)
        e.send("exit")
        self.assertEqual(e.ping(), [])
        e.send("exit")
        self.assertEqual(e.ping(2), ["Error (not analyzing): exit"])


class Setup(XboardTestCase):
    def test_setboard_good_and_bad(self):
        e = self.engine
        e.send("setboard 8/8/8/8/8/8/8/8 w - - 0 1")
        self.assertEqual(e.ping(), ["tellusererror Illegal position",
                                    "Error (invalid fen): setboard 8/8/8/8/8/8/8/8 w - - 0 1"])
        for line, answer in [("go", "Error (current board state is invalid): go"),
                             ("analyze", "Error (current board state is invalid): analyze"),
                             ("e2e4", "Illegal move: e2e4"),
                             ("undo", "Error (can't undo): undo"),
                             ("remove", "Error (can't remove): remove")]:
            e.send(line)
            self.assertEqual(e.ping(), [answer], line)
        e.send("setboard " + START_FEN)
        e.send("e2e4")
        self.assert_plays()

    def test_playother_undo_and_remove(self):
        e = self.engine
        for line in ["new", "st 1", "force", "e2e4", "e7e5", "playother"]:
            e.send(line)
        self.no_move_for(0.5)  # White is on move: the engine took Black
        e.send("g1f3")
        e.engine_move(10)
        e.send("force")
        e.send("remove")  # the engine's move and g1f3
        e.send("undo")  # e7e5
        e.send("e7e5")
        e.send("remove")  # e7e5 and e2e4
        self.assertEqual(e.ping(), [])
        e.send("remove")
        e.send("e2e4")
        self.assertEqual(e.ping(), ["Error (can't remove): remove"], "back at the start")

    def test_edit_mode(self):
        e = self.engine
        e.send("force")
        e.send("e2e4")  # Black to move; edit keeps that
        e.send("edit")
        for line in ["#", "Ke1", "Rh1", "Pa2", "c", "Ke8", "ra8", "xa2", "."]:
            e.send(line)
        self.assertEqual(e.ping(), [])
        # Black is on move and may castle; then White castles: the rights
        # of a king and rook on their home squares are kept.
        for move in ["e8c8", "e1g1"]:
            e.send(move)
            self.assertEqual(e.ping(), [], move)
        cases = [
            (["#", "Ke1", "."], "no black king"),
            (["#", "Ke1", "Kd4", "c", "Ke8", "."], "two white kings"),
            (["#", "Ke1", "c", "Ke8", "Qe4", "."], "the side not to move in check"),
        ]
        for lines, why in cases:
            e.send("new")
            e.send("force")
            e.send("e2e4")  # Black to move: White's king must not be in check
            e.send("edit")
            for line in lines:
                e.send(line)
            self.assertEqual(e.ping(), ["tellusererror Illegal position",
                                        "Error (edit: invalid position): ."], why)
            e.send("go")
            self.assertEqual(e.ping(), ["Error (current board state is invalid): go"], why)
        # Editing: only the edit commands, and the two that an interface
        # may send at any time.
        e.send("edit")
        e.send("Zz9")
        self.assertEqual(e.ping(), ["Error (unknown command): Zz9"])
        e.send(".")
        e.send("edit")
        e.send("quit")
        self.assertEqual(e.wait_exit(5), 0)


class GameEnd(XboardTestCase):
    # (position, moves of the opponent in force mode, announcement)
    OPPONENT_CASES = [
        ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", ["a1a8"], "1-0 {White mates}"),
        ("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", ["a8a1"], "0-1 {Black mates}"),
        ("7k/8/6QK/8/8/8/8/8 w - - 0 1", ["g6f7"], "1/2-1/2 {Stalemate}"),
        ("7k/8/8/8/8/8/1n6/K7 w - - 0 1", ["a1b2"], "1/2-1/2 {Insufficient material}"),
        # King and bishop against king and bishop, both on dark squares.
        ("4k3/8/3b4/8/8/8/1n6/B3K3 w - - 0 1", ["a1b2"], "1/2-1/2 {Insufficient material}"),
        ("7k/8/8/8/8/8/8/KR6 w - - 99 80", ["b1b2"], "1/2-1/2 {Fifty move rule}"),
        (START_FEN, ["g1f3", "g8f6", "f3g1", "f6g8"] * 2, "1/2-1/2 {Threefold repetition}"),
    ]

    def test_announcements_after_the_opponents_move(self):
        e = self.engine
        for fen, moves, announcement in self.OPPONENT_CASES:
            e.send("force")
            e.send("setboard " + fen)
            for move in moves:
                e.send(move)
            self.assertEqual(e.ping(), [announcement], fen)
        # Bishops on squares of both colours can still mate: the game goes on.
        e.send("force")
        e.send("setboard 4k3/8/4b3/8/8/8/1n6/B3K3 w - - 0 1")
        e.send("a1b2")
        self.assertEqual(e.ping(), [])

    def test_announcements_after_the_engines_move(self):
        e = self.engine
        cases = [
            ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "move a1a8", "1-0 {White mates}"),
            ("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "move a8a1", "0-1 {Black mates}"),
            # The only move takes the knight: two bishops on one colour remain.
            ("k7/8/8/8/5b2/4b3/6n1/7K w - - 0 1", "move h1g2", "1/2-1/2 {Insufficient material}"),
            # Any move is the hundredth without a capture or pawn move.
            ("7k/8/8/8/8/8/8/KR6 w - - 99 80", None, "1/2-1/2 {Fifty move rule}"),
        ]
        for fen, move, announcement in cases:
            e.send("new")
            e.send("setboard " + fen)
            e.send("st 1")
            e.send("go")
            lines = e.read_until(lambda l: RESULT.match(l), 10)
            played = [l for l in lines if l.startswith("move")]
            self.assertEqual(len(played), 1, fen)
            if move:
                self.assertEqual(played, [move], fen)
            self.assertEqual(lines[-1], announcement)
            self.assertEqual(e.ping(), [], "no pondering after the end")

    def test_no_move_in_a_finished_game(self):
        e = self.engine
        e.send("setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")
        e.send("go")
        self.assertEqual(e.ping(), ["1/2-1/2 {Stalemate}"])

    def test_castling_in_fischer_random(self):
        e = self.engine
        # The king stands on g1: only castling brings the rook to f1, with mate.
        fen = "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1"
        for variant, move in [("fischerandom", "move O-O"), ("normal", "move g1h1")]:
            e.send("new")
            e.send("variant " + variant)
            e.send("setboard " + fen)
            e.send("st 1")
            e.send("go")
            lines = e.read_until(lambda l: RESULT.match(l), 10)
            self.assertEqual([l for l in lines if l.startswith("move")], [move], variant)
        e.send("new")
        e.send("variant fischerandom")
        e.send("setboard 1r2k3/8/8/8/8/8/8/4K2R b Kb - 0 1")
        e.send("force")
        e.send("O-O-O")
        e.send("O-O")
        self.assertEqual(e.ping(), [])


class Errors(XboardTestCase):
    def test_error_texts(self):
        e = self.engine
        table = [
            ("time", "Error (time arg expected): time"),
            ("otim", "Error (otim arg expected): otim"),
            ("level", "Error (level moves expected): level"),
            ("level 40", "Error (level time expected): level 40"),
            ("level 40 5", "Error (level inc expected): level 40 5"),
            ("st", "Error (st arg expected): st"),
            ("sd", "Error (sd arg expected): sd"),
            ("nps", "Error (nps arg expected): nps"),
            ("ping", "Error (ping arg expected): ping"),
            ("memory", "Error (memory arg expected): memory"),
            ("protover", "Error (protover arg expected): protover"),
            ("variant", "Error (variant arg expected): variant"),
            ("variant crazyhouse", "Error (unsupported variant): variant crazyhouse"),
            ("cores", "Error (cores arg expected): cores"),
            ("option", "Error (option arg expected): option"),
            ("option =5", "Error (option arg expected): option =5"),
            ("option foo=1", "Error (uknown option): option foo=1"),
            ("exit", "Error (not analyzing): exit"),
            ("undo", "Error (can't undo): undo"),
            ("remove", "Error (can't remove): remove"),
            ("foo", "Error (unknown command): foo"),
            ("e2e5", "Illegal move: e2e5"),
            ("perft", "Error (perft arg expected): perft"),
        ]
        for line, answer in table:
            e.send(line)
            self.assertEqual(e.ping(), [answer], line)
        e.send("force")
        e.send("e2e4")
        e.send("white")  # White to move: a null move for Black
        e.send("e2e4")
        self.assertEqual(e.ping(), ["Illegal move: e2e4"])
        e.send("setboard 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1")
        e.send("black")
        self.assertEqual(e.ping(), ["Error (can't set stm to black): black"])

    def test_options_and_thread_cap(self):
        e = self.engine
        for line in ["option Hash=0", "option Clear Hash", "option MultiPV=999",
                     "option Elo=1500", "option LimitStrength=1", "option OwnBook=0",
                     "option NullMove=0", "memory 0", "cores 100000",
                     "option Threads=100000", "\toption Threads=100000\r"]:
            e.send(line)
            self.assertEqual(e.ping(), [], line)
        with open("/proc/%d/status" % e.proc.pid) as status:
            threads = [int(l.split()[1]) for l in status if l.startswith("Threads:")][0]
        # The search threads, the command and service threads, perhaps a sanitizer's own.
        self.assertLessEqual(threads, MAX_THREADS + 4, "at most %d search threads" % MAX_THREADS)
        self.assertGreaterEqual(threads, MAX_THREADS, "Threads=100000 takes the cap")
        e.send("option Threads=2")
        e.send("option MultiPV=1")
        self.assert_plays()


class Exit(XboardTestCase):
    def test_quit_and_end_of_input_mid_search(self):
        for ending in ("quit", None):
            if ending is None:
                self.engine = type(self.engine)()
                self.engine.handshake()
            e = self.engine
            e.send("analyze")
            time.sleep(0.3)
            start = time.monotonic()
            if ending:
                e.send(ending)
            else:
                e.proc.stdin.close()
            self.assertEqual(e.wait_exit(5), 0)
            self.assertLess(time.monotonic() - start, 1.0)
            if ending:
                e.close()


class Fuzz(XboardTestCase):
    WORDS = ["go", "force", "new", "time", "otim", "level", "st", "sd", "nps", "memory", "cores",
             "option", "Hash=", "Threads=2", "MultiPV=3", "setboard", "edit", "#", "c", ".",
             "Ke1", "xe1", "analyze", "exit", "undo", "remove", "playother", "?", "result",
             "hard", "easy", "post", "nopost", "white", "black", "variant", "fischerandom",
             "e2e4", "e7e5", "O-O", "a7a8q", "0000", "-1", "0", "99999999999999999999",
             "1:30", "0.5", "-3:-5", "k7/8/8/8/8/8/8/K7", "w", "-", "\x01", "\xff", "\r"]

    def test_random_lines_never_crash_or_hang(self):
        rng = random.Random(20261221)
        e = self.engine
        for i in range(1500):
            if rng.random() < 0.8:
                line = " ".join(rng.choice(self.WORDS) for _ in range(rng.randint(1, 8)))
            else:
                line = "".join(chr(rng.randint(1, 255)) for _ in range(rng.randint(1, 120)))
            line = line.replace("\n", " ")
            if line.split()[:1] in (["quit"], ["uci"]):
                continue
            e.send(line.encode("latin-1"))
            if i % 20 == 0:
                e.send(".")
                e.send("exit")
                e.send("force")
                e.ping(i, 20)
        e.send(".")
        e.send("exit")
        e.send("new")
        e.send("option Threads=1")
        self.assert_plays()


if __name__ == "__main__":
    unittest.main()
