"""Searching over UCI: every kind of "go", stop and ponder, MultiPV,
searchmoves, positions without moves, and quitting during a search."""
import re
import time
import unittest

from uci_harness import EngineProcess, EngineTestCase

MIDDLEGAME = "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
BLACK_TO_MOVE = "fen rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"


def info_fields(line):
    return line.split()


class GoLimits(EngineTestCase):
    def test_every_limit_answers_a_legal_move_in_time(self):
        cases = [
            ("go depth 1", MIDDLEGAME, 10),
            ("go depth 5", "startpos", 30),
            ("go nodes 5000", MIDDLEGAME, 10),
            ("go nodes 1", MIDDLEGAME, 10),
            ("go movetime 200", MIDDLEGAME, 3),
            ("go movetime 0", MIDDLEGAME, 3),
            ("go movetime -50", MIDDLEGAME, 3),
            ("go wtime 2000 btime 2000", MIDDLEGAME, 3),
            ("go wtime 2000 btime 2000 winc 100 binc 100", BLACK_TO_MOVE, 3),
            ("go wtime 10000 btime 10000 movestogo 40", MIDDLEGAME, 3),
            ("go wtime 500 btime 500 movestogo 1", MIDDLEGAME, 3),
            ("go wtime 0 btime 0", MIDDLEGAME, None),
            ("go wtime -1000 btime -1000", BLACK_TO_MOVE, 3),
            ("go btime 0 wtime 100", BLACK_TO_MOVE, 3),
            ("go wtime 99999999999999 btime 1 movestogo 0", MIDDLEGAME, None),
            ("go depth 200", "fen 7k/8/8/8/8/8/8/KR6 w - - 0 1", None),
        ]
        for go, position, seconds in cases:
            with self.subTest(go=go, position=position):
                start = time.monotonic()
                if seconds is None:
                    # A huge clock or depth, or no clock (both at 0): the
                    # engine plans a long search; stop it.
                    self.engine.send("position " + position)
                    self.engine.send(go)
                    time.sleep(0.3)
                    self.engine.send("stop")
                    move, _, _ = self.engine.bestmove(5)
                    self.assert_legal(move, position)
                    continue
                move, ponder, lines = self.go_and_check(go, position, seconds + 5)
                self.assertLess(time.monotonic() - start, seconds + 1.5, go)
                if ponder is not None:
                    self.assertRegex(ponder, r"^[a-h][1-8][a-h][1-8][nbrq]?$")

    def test_movetime_holds_with_many_threads(self):
        # Starting and stopping the helpers is one hand-over for all of them,
        # not one per helper in turn: with more threads than cores the
        # answer still comes close to the fixed time (a wide margin here).
        self.engine.send("setoption name Threads value 64")
        self.engine.send("position " + MIDDLEGAME)
        self.engine.sync()
        total = 0.0
        for _ in range(5):
            start = time.monotonic()
            self.engine.send("go movetime 100")
            self.engine.bestmove(10)
            total += time.monotonic() - start
        self.assertLess(total / 5, 0.6)
        self.engine.send("setoption name Threads value 1")

    def test_move_overhead_comes_off_the_budget(self):
        # Without overhead "go movetime 1000" takes its second; with 600 ms
        # kept back it answers after some 400 ms, and a clock likewise. The
        # margins are wide for a loaded machine.
        def timed(go):
            start = time.monotonic()
            move, _, _ = self.go_and_check(go, MIDDLEGAME, 10)
            return time.monotonic() - start

        self.assertGreater(timed("go movetime 1000"), 0.9)
        self.engine.send("setoption name Move Overhead value 600")
        self.assertEqual(self.engine.sync(), [])
        self.assertLess(timed("go movetime 1000"), 0.75)
        self.assertLess(timed("go wtime 1000 btime 1000 movestogo 1"), 0.75)
        # More overhead than time: almost none, still a legal move.
        self.engine.send("setoption name Move Overhead value 5000")
        self.assertLess(timed("go movetime 1000"), 0.5)
        self.engine.send("setoption name Move Overhead value 0")
        self.assertGreater(timed("go movetime 1000"), 0.9)

    def test_depth_limit_reports_each_depth(self):
        _, _, lines = self.go_and_check("go depth 4")
        depths = [int(l.split()[2]) for l in lines if l.startswith("info depth ") and " pv " in l]
        self.assertTrue(depths, lines)
        self.assertEqual(max(depths), 4)
        self.assertEqual(sorted(depths), depths, "depths are reported in order")

    def test_info_line_form(self):
        _, _, lines = self.go_and_check("go depth 3", MIDDLEGAME)
        pv_lines = [l for l in lines if " pv " in l]
        self.assertTrue(pv_lines)
        for line in pv_lines:
            self.assertRegex(
                line,
                r"^info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ hashfull \d+"
                r" multipv 1 score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? pv( [a-h][1-8][a-h][1-8][nbrq]?)+$")
        # Every line with a principal variation tells how full the table is,
        # in per mille; a deeper search in a 1 MB table fills it visibly.
        self.engine.send("setoption name Hash value 1")
        _, _, lines = self.go_and_check("go depth 10")
        fills = [int(re.search(r" hashfull (\d+) ", l).group(1)) for l in lines if " pv " in l]
        self.assertTrue(all(0 <= f <= 1000 for f in fills), fills)
        self.assertGreater(fills[-1], 100, lines[-3:])
        self.engine.send("setoption name Hash value 4")

    def test_multipv_three_lines_per_depth(self):
        self.engine.send("setoption name MultiPV value 3")
        _, _, lines = self.go_and_check("go depth 4", MIDDLEGAME)
        per_depth = {}
        for line in lines:
            if " multipv " in line and " pv " in line:
                f = line.split()
                depth = int(f[f.index("depth") + 1])
                per_depth.setdefault(depth, set()).add(int(f[f.index("multipv") + 1]))
        self.assertEqual(sorted(per_depth), [1, 2, 3, 4])
        for depth, indices in per_depth.items():
            self.assertEqual(indices, {1, 2, 3}, "depth %d" % depth)
        self.engine.send("setoption name MultiPV value 1")

    def test_searchmoves_restricts_the_root(self):
        for go, allowed in [("go depth 4 searchmoves a2a3", {"a2a3"}),
                            ("go searchmoves h2h3 b1a3 depth 4", {"h2h3", "b1a3"}),
                            ("go searchmoves h2h3 e2e5 a2a4 depth 3", {"h2h3"})]:
            with self.subTest(go=go):
                move, _, lines = self.go_and_check(go)
                self.assertIn(move, allowed)
                for line in lines:
                    if " pv " in line:
                        self.assertIn(line.split(" pv ")[1].split()[0], allowed)

    def test_missing_parameters_start_no_search(self):
        for word, kind in [("movetime", "time"), ("movestogo", "int"), ("winc", "int"),
                           ("binc", "int"), ("wtime", "time"), ("btime", "time"),
                           ("depth", "int"), ("mate", "int"), ("nodes", "int")]:
            with self.subTest(word=word):
                self.engine.send("go depth 2 " + word)
                self.assertEqual(self.engine.sync(),
                                 ["info string %s requires %s parameter" % (word, kind)])
                self.assertEqual(self.engine.read_for(0.3), [], "no search ran")

    def test_checkmate_and_stalemate_at_the_root(self):
        # No iteration runs here, yet a stop must still end a ponder or
        # infinite search with the null move.
        for position in ["fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
                         "startpos moves f2f3 e7e5 g2g4 d8h4",
                         "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"]:
            for go in ["go depth 5", "go wtime 1000 btime 1000", "go infinite", "go ponder",
                       "go ponder wtime 100 btime 100"]:
                with self.subTest(position=position, go=go):
                    self.engine.send("position " + position)
                    self.engine.send(go)
                    if "infinite" in go or "ponder" in go:
                        time.sleep(0.1)
                        self.engine.send("stop")
                    move, ponder, _ = self.engine.bestmove(5)
                    self.assertEqual(move, "0000")
                    self.assertIsNone(ponder)
                    self.assertEqual(self.engine.sync(), [])

    def test_dead_draw_scores_zero_at_every_depth(self):
        # King and bishop against king and bishop, both bishops on dark
        # squares: no sequence of moves mates, so every line is a draw.
        _, _, lines = self.go_and_check("go depth 8", "fen 4k3/8/3b4/8/8/8/8/2B1K3 w - - 0 1")
        scores = [re.search(r" score (\S+ \S+)", l).group(1) for l in lines if " pv " in l]
        self.assertGreaterEqual(len(scores), 1)
        self.assertEqual(set(scores), {"cp 0"})

    def test_mate_in_one_is_found(self):
        _, _, lines = self.go_and_check("go depth 3", "fen 7k/8/6K1/8/8/8/8/R7 w - - 0 1")
        self.assertIn("bestmove a1a8", lines[-1])
        self.assertIn("score mate 1", [l for l in lines if " pv " in l][-1])


class StopAndPonder(EngineTestCase):
    def test_isready_during_infinite_search(self):
        self.engine.send("position startpos")
        self.engine.send("go infinite")
        time.sleep(0.2)
        start = time.monotonic()
        self.engine.send("isready")
        self.engine.read_until(lambda l: l == "readyok", 2)
        # At once: well before the search would end (it never does by itself).
        self.assertLess(time.monotonic() - start, 1.0)
        self.engine.send("stop")
        move, _, _ = self.engine.bestmove(5)
        self.assert_legal(move)

    def test_stop_and_ponderhit_while_idle_print_nothing(self):
        for line in ["stop", "ponderhit", "stop", "ponderhit ponderhit"]:
            self.engine.send(line)
        self.assertEqual(self.engine.sync(), [])
        move, _, _ = self.go_and_check("go depth 2")
        for line in ["stop", "ponderhit"]:
            self.engine.send(line)
        self.assertEqual(self.engine.sync(), [])

    def test_exactly_one_bestmove_per_go(self):
        # go then stop at once, many times, with and without helper threads.
        for threads in [1, 4]:
            self.engine.send("setoption name Threads value %d" % threads)
            self.engine.send("position " + MIDDLEGAME)
            rounds = 150
            for _ in range(rounds):
                self.engine.send("go infinite")
                self.engine.send("stop")
            lines = self.engine.sync(60)
            bestmoves = [l for l in lines if l.startswith("bestmove")]
            self.assertEqual(len(bestmoves), rounds, "Threads %d" % threads)
            for line in bestmoves:
                self.assertRegex(line, r"^bestmove [a-h][1-8][a-h][1-8]")
            # And a go that ends by itself, followed by a stop that comes late.
            self.engine.send("go depth 3")
            self.engine.bestmove(20)
            self.engine.send("stop")
            self.assertEqual(self.engine.sync(), [])
        self.engine.send("setoption name Threads value 1")

    def lines_until_bestmoves(self, lines, count, timeout=20):
        """Lines read on until `count` bestmoves have come (or the timeout),
        then those before the answer to an "isready"."""
        deadline = time.monotonic() + timeout
        while (sum(l.startswith("bestmove") for l in lines) < count
               and time.monotonic() < deadline):
            lines += self.engine.read_for(0.2)
        return lines + self.engine.sync()

    def test_whatever_stops_a_search_lets_it_answer_its_go(self):
        # Each case: the lines sent at once, as an interface queues them, and
        # the position each "go" searched, in order. Every "go" gets one
        # bestmove, legal where it was asked, whatever ended its search.
        e2e4 = "startpos moves e2e4"
        cases = [
            (["position startpos", "go depth 10", "position " + e2e4, "go depth 10"],
             ["startpos", e2e4]),
            (["position startpos", "go infinite", "go depth 5"], ["startpos", "startpos"]),
            (["position startpos", "go infinite", "position " + e2e4, "stop"], ["startpos"]),
            (["position " + e2e4, "go infinite", "ucinewgame", "stop"], [e2e4]),
            (["position " + e2e4, "go infinite", "setoption name Clear Hash", "stop"], [e2e4]),
            (["position " + e2e4, "go infinite", "flip", "go depth 4"],
             [e2e4, "fen rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]),
            (["setoption name Ponder value true", "position " + e2e4,
              "go ponder wtime 60000 btime 60000", "position startpos moves e2e4 e7e5",
              "go ponder wtime 60000 btime 60000", "stop"],
             [e2e4, "startpos moves e2e4 e7e5"]),
        ]
        for commands, positions in cases:
            with self.subTest(commands=commands):
                for command in commands:
                    self.engine.send(command)
                lines = self.lines_until_bestmoves([], len(positions))
                bestmoves = [l.split()[1] for l in lines if l.startswith("bestmove")]
                self.assertEqual(len(bestmoves), len(positions), lines[-5:])
                for move, position in zip(bestmoves, positions):
                    self.assert_legal(move, position)

    def test_queued_rounds_each_get_their_bestmove(self):
        rounds = 200
        self.engine.send_queued_rounds(rounds)
        # The last search may still run when "isready" is answered.
        lines = self.lines_until_bestmoves(self.engine.sync(60), rounds)
        self.assertEqual(sum(l.startswith("bestmove") for l in lines), rounds)

    def test_commands_that_only_print_leave_the_search_alone(self):
        self.engine.send("position startpos moves e2e4")
        self.engine.send("go infinite")
        for command in ["d", "eval", "compiler", "book"]:
            self.engine.send(command)
        lines = self.engine.read_for(1.0) + self.engine.sync()
        self.assertEqual([l for l in lines if l.startswith("bestmove")], [], lines[-5:])
        self.assertIn("fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", lines)
        self.assertTrue([l for l in lines if l.startswith("compiler: ")])
        self.assertTrue([l for l in lines if l.startswith("info string no book found: ")])
        # The search is still the one that was started: it answers the "stop".
        self.engine.send("stop")
        move, _, _ = self.engine.bestmove(5)
        self.assert_legal(move, "startpos moves e2e4")

    def test_ponder_then_ponderhit_becomes_a_timed_search(self):
        self.engine.send("setoption name Ponder value true")
        self.engine.send("position startpos moves e2e4")
        self.engine.send("go ponder wtime 1000 btime 1000")
        # While pondering no limit applies: no bestmove before the hit.
        early = self.engine.read_for(1.5)
        self.assertEqual([l for l in early if l.startswith("bestmove")], [])
        start = time.monotonic()
        self.engine.send("ponderhit")
        move, _, _ = self.engine.bestmove(5)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assert_legal(move, "startpos moves e2e4")

    def test_ponder_then_stop_reports(self):
        self.engine.send("position startpos moves e2e4")
        self.engine.send("go ponder wtime 60000 btime 60000")
        time.sleep(0.3)
        self.engine.send("stop")
        move, _, _ = self.engine.bestmove(5)
        self.assert_legal(move, "startpos moves e2e4")
        self.assertEqual(self.engine.sync(), [])

    def test_go_ponder_infinite_waits_for_stop_after_the_hit(self):
        # Ponder and infinite combine: after ponderhit the search has no
        # limit, so only stop reports.
        self.engine.send("position startpos")
        self.engine.send("go ponder infinite")
        self.engine.send("ponderhit")
        self.assertEqual([l for l in self.engine.read_for(0.8) if l.startswith("bestmove")], [])
        self.engine.send("stop")
        self.engine.bestmove(5)

    def test_threads_and_hash_change_between_searches(self):
        for threads, hash_mb in [(4, 8), (2, 1), (8, 32), (1, 4), (4, 4)]:
            with self.subTest(threads=threads, hash=hash_mb):
                self.engine.send("setoption name Threads value %d" % threads)
                self.engine.send("setoption name Hash value %d" % hash_mb)
                self.go_and_check("go depth 6", MIDDLEGAME)
                # Changing them during a search ends it with its result, once.
                self.engine.send("position " + MIDDLEGAME)
                self.engine.send("go infinite")
                time.sleep(0.1)
                self.engine.send("setoption name Threads value %d" % (threads % 3 + 1))
                self.engine.send("setoption name Hash value 2")
                lines = self.engine.sync(10)
                self.assertEqual(len([l for l in lines if l.startswith("bestmove")]), 1, lines[-3:])
        self.engine.send("setoption name Threads value 1")


class Exit(unittest.TestCase):
    def check_exit(self, finish):
        engine = EngineProcess()
        try:
            engine.uci()
            engine.send("setoption name Threads value 4")
            engine.send("position startpos")
            engine.send("go infinite")
            time.sleep(0.3)
            start = time.monotonic()
            finish(engine)
            status = engine.wait_exit(5)
            self.assertEqual(status, 0)
            self.assertLess(time.monotonic() - start, 1.0)
            # The search's "go" is answered before the engine goes.
            lines = engine.read_for(1.0)
            self.assertEqual(len([l for l in lines if l.startswith("bestmove")]), 1, lines[-3:])
        finally:
            engine.close()

    def test_quit_during_search(self):
        self.check_exit(lambda e: e.send("quit"))

    def test_end_of_input_during_search(self):
        self.check_exit(lambda e: e.proc.stdin.close())

    def test_interface_closing_our_output_first(self):
        # The interface's end of our output is gone while our input stays
        # open (a wrapper, a surviving child): the next line the search
        # prints fails, and the engine ends as on "quit" instead of searching
        # on at a full core. UCI analysis and pondering, xboard analysis and
        # pondering after the engine's move.
        xboard = ["xboard", "protover 2", "post"]
        cases = [
            ("go infinite", ["uci", "position startpos", "go infinite"], r"info depth"),
            ("go ponder", ["uci", "setoption name Ponder value true", "position startpos moves e2e4",
                           "go ponder wtime 60000 btime 60000"], r"info depth"),
            ("analyze", xboard + ["analyze"], r" *\d+ +-?\d+ +\d+ +\d+ "),
            ("hard", xboard + ["new", "hard", "st 1", "e2e4"], r"move "),
        ]
        for name, commands, printed in cases:
            with self.subTest(name):
                engine = EngineProcess()
                try:
                    for command in commands:
                        engine.send(command)
                    engine.read_until(lambda l: re.match(printed, l), 10)
                    engine.proc.stdout.close()
                    # The engine notices at the next line it prints, which a
                    # deep iteration on a loaded machine can hold back for a
                    # few seconds; a search that went on would never end.
                    self.assertEqual(engine.wait_exit(15), 0)
                    self.assertFalse(engine.proc.stdin.closed)
                    err = engine.proc.stderr.read().decode("utf-8", "replace")
                    self.assertNotIn("Sanitizer", err)
                finally:
                    engine.close()


class BookMoves(EngineTestCase):
    with_book = True

    def setUp(self):
        import os
        from uci_harness import SOURCE_DIR
        if not os.path.exists(os.path.join(SOURCE_DIR, "quill2015.cb")):
            raise unittest.SkipTest("no default book in the source folder")
        super().setUp()

    def test_book_listing(self):
        self.engine.send("position startpos")
        self.engine.send("book")
        lines = self.engine.sync()
        self.assertEqual(lines[0], "info string book quill2015.cb in the working folder")
        shares = [l for l in lines if " score " in l]
        self.assertTrue(shares, lines)
        for line in shares:
            self.assertRegex(line, r"^\S+ count \d+ score \d+$")
        self.assertEqual({l.split()[0] for l in shares} & {"e4", "d4"}, {"e4", "d4"})
        if "avoid moves:" in lines:
            for line in lines[lines.index("avoid moves:") + 1:]:
                self.assertRegex(line, r"^\S+ count \d+$")
        # Out of the book nothing is listed but the book.
        self.engine.send("position fen 8/8/8/8/8/5k2/8/5K2 w - - 0 1")
        self.engine.send("book")
        self.assertEqual(self.engine.sync(), lines[:1])

    def test_book_move_at_once_with_a_clock_only(self):
        self.engine.send("position startpos")
        start = time.monotonic()
        self.engine.send("go wtime 60000 btime 60000")
        move, ponder, lines = self.engine.bestmove(5)
        self.assertLess(time.monotonic() - start, 0.5)
        self.assertEqual(lines, [lines[-1]], "a book move comes without any info line")
        self.assertEqual(lines[-1], "bestmove " + move, "and without a ponder move")
        self.assert_legal(move)
        # Analysis and fixed-depth requests do not use the book.
        self.engine.send("position startpos")
        self.engine.send("go infinite")
        time.sleep(0.3)
        self.engine.send("stop")
        _, _, lines = self.engine.bestmove(5)
        self.assertTrue(any(" pv " in l for l in lines), lines)
        # A timed search restricted by searchmoves plays only a listed move.
        for go, allowed in [("go wtime 10000 btime 10000 searchmoves a2a3", {"a2a3"}),
                            ("go wtime 10000 btime 10000 searchmoves h2h3 b1a3",
                             {"h2h3", "b1a3"})]:
            with self.subTest(go=go):
                move, _, _ = self.go_and_check(go)
                self.assertIn(move, allowed)
        # Nor does a timed one with the book switched off.
        self.engine.send("setoption name OwnBook value false")
        _, _, lines = self.go_and_check("go wtime 3000 btime 3000")
        self.assertTrue(any(" pv " in l for l in lines), lines)


if __name__ == "__main__":
    unittest.main()
