"""Faults that real clients, stress runs and fuzzing found, each reproduced
through the executable: a lost xboard move, thinking output nobody asked
for, analysis restarted by harmless commands, moves for a position the
interface never set, odd line ends, values that do not read and "go"
parameters in any order."""
import re
import time
import unittest

from uci_harness import EngineProcess, EngineTestCase
from xboard_harness import RESULT, THINKING, XboardTestCase

SPIN_LINE = re.compile(r"^option name .+ type spin default -?\d+ min -?\d+ max -?\d+$")


def depth_of(line):
    return int(line.split()[0])


class XboardMoves(XboardTestCase):
    def test_a_setting_changed_while_thinking_keeps_the_move(self):
        # Each of these stops the search; the engine on move must still move.
        for change in ["memory 8", "option Hash=8", "cores 2", "option Threads=2",
                       "option Clear Hash", "option MultiPV=2"]:
            with self.subTest(change=change):
                self.engine.send("new")
                self.engine.send("st 1")
                self.engine.send("e2e4")
                time.sleep(0.3)
                self.engine.send(change)
                move, lines = self.engine.engine_move(10)
                self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
                self.assertFalse([l for l in lines if l.startswith("Error")], lines)
                self.assertEqual(self.engine.ping(1), [])
        # And the next move is searched with the new settings.
        self.engine.send("d2d4")
        self.engine.engine_move(10)

    def test_a_setting_changed_while_pondering_resumes_the_ponder_search(self):
        self.engine.send("post")
        self.engine.send("hard")
        self.engine.send("new")
        self.engine.send("st 1")
        self.engine.send("e2e4")
        self.engine.engine_move(10)
        # Pondering shows the predicted move in parentheses. The lines of one
        # search only grow in time and nodes; a restarted search starts both
        # again from nothing. (A timed search holds its lines for its first
        # second, so on a starved processor its first line may come late, or
        # at a depth whose tree is larger than the old search's: one of the
        # two is smaller all the same.)
        def ponder_line(l):
            return THINKING.match(l) and "(" in l
        before = [l for l in self.engine.read_until(
            lambda l: ponder_line(l) and int(l.split()[2]) >= 200, 20) if ponder_line(l)]
        most_time = max(int(l.split()[2]) for l in before)
        most_nodes = max(int(l.split()[3]) for l in before)
        self.engine.send("memory 8")
        self.engine.read_until(lambda l: ponder_line(l) and (
            int(l.split()[2]) < most_time or int(l.split()[3]) < most_nodes), 20)

    def test_thinking_output_waits_for_post(self):
        # KDE's Knights sends neither post nor nopost and reads thinking
        # lines as moves.
        for setting, shown in [(None, False), ("post", True), ("nopost", False)]:
            with self.subTest(setting=setting):
                if setting:
                    self.engine.send(setting)
                for line in ["new", "sd 6", "level 40 0 0", "h2h4"]:
                    self.engine.send(line)
                _, lines = self.engine.engine_move(20)
                if shown:
                    self.assertTrue([l for l in lines if THINKING.match(l)], lines)
                else:
                    self.assertEqual(lines[:-1], [])

    def test_go_in_a_game_over_by_rule_announces_without_a_move(self):
        cases = [
            ("8/8/8/4k3/8/8/4K3/8 w - - 0 1", "1/2-1/2 {Insufficient material}"),
            ("4k3/8/8/8/8/8/8/R3K3 w - - 100 80", "1/2-1/2 {Fifty move rule}"),
            ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}"),
        ]
        for fen, result in cases:
            with self.subTest(fen=fen):
                self.engine.send("new")
                self.engine.send("force")
                self.engine.send("sd 3")
                self.engine.send("setboard " + fen)
                self.engine.send("go")
                self.engine.send("ping 2")
                lines = self.engine.read_until(lambda l: l == "pong 2", 10)[:-1]
                lines += self.no_move_for(1.0)
                self.assertEqual(lines, [result])
                self.assertRegex(result, RESULT)

    def test_threefold_repetition_on_go(self):
        self.engine.send("new")
        self.engine.send("force")
        for move in ["g1f3", "g8f6", "f3g1", "f6g8"] * 2:
            self.engine.send(move)
        self.assertEqual(self.engine.ping(1), ["1/2-1/2 {Threefold repetition}"])
        self.engine.send("sd 3")
        self.engine.send("go")
        self.engine.send("ping 2")
        lines = self.engine.read_until(lambda l: l == "pong 2", 10)[:-1] + self.no_move_for(1.0)
        self.assertEqual(lines, ["1/2-1/2 {Threefold repetition}"])


class XboardAnalysis(XboardTestCase):
    def test_only_changes_restart_the_analysis(self):
        self.engine.send("post")
        self.engine.send("new")
        self.engine.send("force")
        self.engine.send("analyze")
        self.engine.read_until(lambda l: THINKING.match(l) and depth_of(l) >= 4, 20)
        # Commands xboard sends during analysis that change nothing it searches.
        for line in ["ping 1", "post", "time 30000", "otim 30000", "hard", "easy", "sd 5",
                     "st 3", "level 40 5 0", "nps 0", "accepted done", "bk", "hint", "."]:
            self.engine.send(line)
        lines = self.engine.read_until(lambda l: l == "pong 1", 10)
        lines += self.engine.read_for(0.5)
        restarted = [l for l in lines if THINKING.match(l) and depth_of(l) == 1]
        self.assertEqual(restarted, [], lines)
        # A move, a setting and undo each restart it.
        for line in ["e2e4", "option MultiPV=2", "undo"]:
            with self.subTest(line=line):
                self.engine.send(line)
                self.engine.read_until(lambda l: THINKING.match(l) and depth_of(l) == 1, 10)
        self.engine.send("exit")


class XboardValues(XboardTestCase):
    def test_values_that_do_not_read_are_errors(self):
        for line in ["option Hash=abc", "option MultiPV=", "option OwnBook=yes", "memory lots",
                     "cores x"]:
            with self.subTest(line=line):
                self.engine.send(line)
                self.assertEqual(self.engine.ping(1), ["Error (bad value): " + line])
        self.assert_plays()


class UciGo(EngineTestCase):
    def test_parameters_combine_in_any_order(self):
        for go, allowed in [("go searchmoves a2a3 infinite", {"a2a3"}),
                            ("go searchmoves h2h3 h2h4 infinite depth 30", {"h2h3", "h2h4"}),
                            ("go depth 1 infinite", None)]:
            with self.subTest(go=go):
                self.engine.send("position startpos")
                self.engine.send(go)
                # Infinite: the result waits for stop, whatever came with it.
                lines = self.engine.read_for(0.5)
                self.assertFalse([l for l in lines if l.startswith("bestmove")], lines)
                self.engine.send("stop")
                move, _, _ = self.engine.bestmove(5)
                if allowed:
                    self.assertIn(move, allowed)

    def test_zero_and_unreadable_limits_start_no_search(self):
        cases = [
            ("go depth 0", "depth requires int parameter"),
            ("go depth abc", "depth requires int parameter"),
            ("go depth -3", "depth requires int parameter"),
            ("go nodes 0", "nodes requires int parameter"),
            ("go nodes -5", "nodes requires int parameter"),
            ("go mate 0", "mate requires int parameter"),
            ("go movetime soon", "movetime requires time parameter"),
            ("go wtime 1000 btime x", "btime requires time parameter"),
            ("go depth 3 nodes 0x10", "nodes requires int parameter"),
        ]
        self.engine.send("position startpos")
        for line, error in cases:
            with self.subTest(line=line):
                self.engine.send(line)
                self.assertEqual(self.engine.sync(), ["info string " + error])
                # Nothing runs: a stop reports nothing.
                self.engine.send("stop")
                self.assertEqual(self.engine.sync(), [])
        self.go_and_check("go depth 2")

    def test_nul_byte_is_a_blank(self):
        self.engine.send("position startpos")
        self.engine.send_raw(b"go\x00depth 2\n")
        _, _, lines = self.engine.bestmove(10)
        depths = [int(l.split()[2]) for l in lines if l.startswith("info depth")]
        self.assertEqual(max(depths), 2, lines)


class UciPositions(EngineTestCase):
    def go_answers_no_move(self):
        self.engine.send("go depth 3")
        lines = self.engine.read_until(lambda l: l.startswith("bestmove"), 5)
        self.assertEqual(lines, ["info string no valid position", "bestmove 0000"])

    def test_a_failed_position_gives_no_move_until_a_good_one(self):
        cases = [
            ("position startpos moves e2e4 xyz e7e5", "illegal move from GUI"),
            ("position startpos moves e2e4 0000 e7e5", "illegal move from GUI"),
            ("position startpos moves e2e4 E7E5", "illegal move from GUI"),
            ("position startpos moves e2-e4", "illegal move from GUI"),
            ("position startpos moves Nf3", "illegal move from GUI"),
            ("position startpos moves e2e4 e7e4", "illegal move from GUI"),
            ("position fen 8/8/8/8 w - - 0 1", "illegal fen from GUI"),
            ("position startingpos", "invalid position command"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                self.engine.send("position startpos moves e2e4")
                self.engine.send(line)
                self.assertEqual(self.engine.sync(), ["info string " + error])
                self.go_answers_no_move()
                # Not even "ucinewgame" brings a position back.
                self.engine.send("ucinewgame")
                self.go_answers_no_move()
                self.go_and_check("go depth 2", "startpos moves e2e4")


class UciOptions(EngineTestCase):
    def test_spin_lines_give_the_default_before_the_bounds(self):
        # node-uci reads no other order.
        spins = [l for l in self.engine.uci() if " type spin " in l]
        self.assertGreaterEqual(len(spins), 5)
        for line in spins:
            self.assertRegex(line, SPIN_LINE)

    def test_values_that_do_not_read_keep_the_old_value(self):
        self.engine.send("setoption name MultiPV value 3")
        for value in ["abc", "", "3 lines", "x2"]:
            with self.subTest(value=value):
                self.engine.send("setoption name MultiPV value " + value)
                self.assertEqual(self.engine.sync(), ["info string bad value"])
        for line in ["setoption name Hash value abc", "setoption name Threads value x",
                     "setoption name Ponder value yes", "setoption name UCI_Elo value high"]:
            with self.subTest(line=line):
                self.engine.send(line)
                self.assertEqual(self.engine.sync(), ["info string bad value"])
        # Still three lines.
        _, _, lines = self.go_and_check("go depth 3")
        self.assertTrue([l for l in lines if " multipv 3 " in l], lines)

    def test_chess960_notation_holds_for_a_whole_search(self):
        # Castling is the only move searched, so every line shows it; the
        # option changed during the search applies to the next one.
        fen = "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
        for before, after in [("e1g1", "e1h1"), ("e1h1", "e1g1")]:
            with self.subTest(before=before):
                self.engine.send("position " + fen)
                self.engine.send("go infinite searchmoves e1g1")
                for value in ["true", "false", "true", "false"]:
                    time.sleep(0.05)
                    self.engine.send("setoption name UCI_Chess960 value " + value)
                    self.engine.send("setoption name NullMove value " + value)
                self.engine.send("setoption name UCI_Chess960 value %s" %
                                 ("true" if after == "e1h1" else "false"))
                self.engine.send("stop")
                move, _, lines = self.engine.bestmove(5)
                self.assertEqual(move, before)
                pvs = [l.split(" pv ")[1].split()[0] for l in lines if " pv " in l]
                self.assertEqual(set(pvs), {before}, lines)


class LineEnds(unittest.TestCase):
    def test_cr_lf_and_cr_lf_end_lines(self):
        engine = EngineProcess()
        try:
            # A lone CR, a CR LF, an LF CR (a line and an empty one).
            engine.send_raw(b"uci\risready\r\nisready\n\risready\rposition startpos\r"
                            b"go depth 3\r")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
            self.assertIn("uciok", lines)
            self.assertEqual(lines.count("readyok"), 3, lines)
            # No error; the one note is that this folder has no book.
            self.assertFalse([l for l in lines if l.startswith("info string")
                              and not l.startswith("info string no book found")], lines)
            engine.send_raw(b"quit\r")
            self.assertEqual(engine.wait_exit(5), 0)
        finally:
            engine.close()


class Chess960Castling(EngineTestCase):
    def test_a_file_letter_without_its_rook_drops_the_right(self):
        self.engine.send("position fen 1r2k3/8/8/8/8/8/8/RK6 w Aa - 0 1")
        self.engine.send("perft 3")
        self.engine.read_until(lambda l: l == "515 nodes", 10)
        self.engine.send("dump")
        lines = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
        self.assertIn("fen: 1r2k3/8/8/8/8/8/8/RK6 w A - 0 1", lines)


if __name__ == "__main__":
    unittest.main()
