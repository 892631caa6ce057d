"""UCI handshake, options, positions and their errors, developer commands,
driven through the real executable."""
import os
import re
import subprocess
import tempfile
import time
import unittest

from uci_harness import ENGINE, SOURCE_DIR, EngineProcess, EngineTestCase, START_FEN

# An option line of the "uci" block: a spin with its default and bounds (in
# that order, as the UCI document's examples write it and node-uci requires),
# a check with its default, a button, or a string with its default.
OPTION_LINE = re.compile(r"^option name (\S+(?: \S+)*?) type "
                         r"(?:spin default (-?\d+) min (-?\d+) max (-?\d+)|check default (?:true|false)|button"
                         r"|string default \S+)$")


def fen_of(engine):
    """The engine's current position, read from the developer command dump."""
    engine.send("dump")
    lines = engine.read_until(lambda l: l.startswith("eval: "), 10)
    fens = [l[5:] for l in lines if l.startswith("fen: ")]
    return fens[-1]


class Handshake(unittest.TestCase):
    def assert_uci_block(self, block, no_book=False):
        """The "uci" answer; no_book: the note of the first one without a book."""
        if no_book:
            self.assertRegex(block[0], r"^info string no book found: quill2015\.cb in the working folder, ")
            block = block[1:]
        self.assertEqual(block[:2], ["id name quill4 0.38", "id author Pell Quarro"])
        self.assertEqual(block[-1], "uciok")
        names = []
        for line in block[2:-1]:
            match = OPTION_LINE.match(line)
            self.assertIsNotNone(match, line)
            names.append(match.group(1))
            if match.group(2) is not None:
                default, low, high = (int(match.group(k)) for k in (2, 3, 4))
                self.assertTrue(low <= default <= high, line)
        self.assertEqual(len(names), len(set(names)), "each option once")
        self.assertIn("Move Overhead", names)

    def test_uci_block_and_again(self):
        engine = EngineProcess()
        try:
            block = engine.uci()
            self.assert_uci_block(block, no_book=True)
            self.assertEqual(engine.sync(), [])
            self.assertEqual(engine.uci(), block[1:], "a second uci prints the block again")
        finally:
            engine.close()

    def test_first_line_quit_exits_cleanly(self):
        engine = EngineProcess()
        try:
            engine.send("quit")
            self.assertEqual(engine.wait_exit(5), 0)
            self.assertEqual(engine.read_for(0.2), [])
        finally:
            engine.close()

    def test_other_first_lines_select_uci(self):
        for first in ["isready", "", "xboard ", "position startpos"]:
            with self.subTest(first=repr(first)):
                engine = EngineProcess()
                try:
                    engine.send(first)
                    engine.send("isready")
                    lines = engine.read_until(lambda l: l == "readyok", 5)
                    # An empty line does nothing; "xboard " is an unknown UCI command.
                    for line in lines[:-1]:
                        self.assertTrue(line.startswith("info string ") or line == "readyok", line)
                    engine.send("quit")
                    self.assertEqual(engine.wait_exit(5), 0)
                finally:
                    engine.close()

    def test_end_of_input_is_quit(self):
        engine = EngineProcess()
        try:
            engine.uci()
            engine.proc.stdin.close()
            self.assertEqual(engine.wait_exit(5), 0)
        finally:
            engine.close()

    @unittest.skipUnless(hasattr(os, "mkfifo"), "needs named pipes")
    def test_book_name_that_is_no_regular_file(self):
        # A FIFO would block the opening of the book until a writer came.
        for kind in ["fifo", "directory"]:
            with self.subTest(kind=kind), tempfile.TemporaryDirectory() as folder:
                book = os.path.join(folder, "quill2015.cb")
                os.mkfifo(book) if kind == "fifo" else os.mkdir(book)
                engine = EngineProcess(cwd=folder)
                try:
                    self.assert_uci_block(engine.uci(), no_book=True)
                    engine.send("position startpos")
                    engine.send("go wtime 1000 btime 1000")
                    _, _, lines = engine.bestmove(10)
                    self.assertTrue(any(" pv " in l for l in lines), "searched: no book")
                finally:
                    engine.close()

    @unittest.skipUnless(os.name == "posix", "closes a descriptor in the shell")
    def test_started_with_standard_input_closed(self):
        # In the book's folder: the book must not become standard input.
        if not os.path.exists(os.path.join(SOURCE_DIR, "quill2015.cb")):
            self.skipTest("no default book in the source folder")
        run = subprocess.run(["sh", "-c", 'exec "$0" <&-', ENGINE], cwd=SOURCE_DIR,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual((run.returncode, run.stdout), (0, b""), run.stderr[-2000:])


class Options(EngineTestCase):
    def errors_of(self, line):
        self.engine.send(line)
        return self.engine.sync()

    def test_option_lines(self):
        cases = [
            ("setoption name Hash value 16", []),
            ("setoption name Hash value 0", []),
            ("setoption name Hash value -5", []),
            ("setoption name Hash value 99999999999999999999", ["info string couldn't set hash size"]),
            ("setoption name Clear Hash", []),
            ("setoption name   Clear    Hash  ", []),
            ("setoption name Threads value 3", []),
            ("setoption name Threads value 0", []),
            ("setoption name MultiPV value 500", []),
            ("setoption name MultiPV value -1", []),
            ("setoption name UCI_Elo value 100", []),
            ("setoption name UCI_LimitStrength value true", []),
            ("setoption name UCI_LimitStrength value false", []),
            ("setoption name UCI_Chess960 value true", []),
            ("setoption name Ponder value True", []),
            ("setoption name OwnBook value no", ["info string bad value"]),
            ("setoption name NullMove value false", []),
            ("setoption name NullMove value true", []),
            # Names in any case, as scid's "MultiPv" and other interfaces write them.
            ("setoption name hash value 64", []),
            ("setoption name MultiPv value 3", []),
            ("setoption name uci_elo value 1500", []),
            ("setoption name Foo Bar value 1", ["info string unknown option"]),
            ("setoption name", ["info string unknown option"]),
            ("setoption Hash value 4", ["info string name expected"]),
            ("setoption", ["info string name expected"]),
            ("setoption name Hash value 4", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.errors_of(line), expected)
        # After all that the engine still searches.
        self.go_and_check("go depth 3")


class Positions(EngineTestCase):
    def test_moves_and_an_unreadable_one(self):
        self.engine.send("position startpos moves e2e4 e7e5 g1f3")
        self.assertEqual(self.engine.sync(), [])
        self.assertEqual(fen_of(self.engine),
                         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2")
        # A move that does not read is reported like an illegal one.
        self.engine.send("position startpos moves e2e4 xyz e7e5")
        self.assertEqual(self.engine.sync(), ["info string illegal move from GUI"])
        self.assertEqual(fen_of(self.engine),
                         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")

    def test_errors_keep_the_old_position(self):
        self.engine.send("position startpos moves d2d4")
        before = fen_of(self.engine)
        cases = [
            ("position fen rnbqkbnr/pppppppp/8/8 w KQkq", "info string illegal fen from GUI"),
            ("position fen", "info string illegal fen from GUI"),
            ("position fen 9/9/9/9/9/9/9/9 w - - 0 1", "info string illegal fen from GUI"),
            ("position startingpos", "info string invalid position command"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                self.engine.send(line)
                self.assertEqual(self.engine.sync(), [error])
                self.assertEqual(fen_of(self.engine), before)
        # An empty position command does nothing at all.
        self.engine.send("position")
        self.assertEqual(self.engine.sync(), [])
        self.assertEqual(fen_of(self.engine), before)

    def test_illegal_move_keeps_the_moves_before_it(self):
        self.engine.send("position startpos moves e2e4 e7e5 e1e3 d7d5")
        self.assertEqual(self.engine.sync(), ["info string illegal move from GUI"])
        self.assertEqual(fen_of(self.engine),
                         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2")

    def test_fen_with_moves_and_castling_forms(self):
        fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
        for castle in ["e1g1", "e1h1", "O-O"]:
            with self.subTest(castle=castle):
                self.engine.send("position fen %s moves %s" % (fen, castle))
                self.assertEqual(self.engine.sync(), [])
                self.assertEqual(fen_of(self.engine), "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1")

    def test_long_game_of_shuffles(self):
        # 640 plies of knight moves: repetitions and the fifty-move rule,
        # but every move is legal and the engine must accept and search it.
        cycle = ["g1f3", "g8f6", "f3g1", "f6g8"]
        moves = " ".join(cycle[i % 4] for i in range(640))
        self.engine.send("position startpos moves e2e4 e7e5 " + moves)
        self.assertEqual(self.engine.sync(), [])
        self.assertTrue(fen_of(self.engine).startswith(
            "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - "))
        self.go_and_check("go depth 4", "startpos moves e2e4 e7e5 " + moves)

    def test_fen_without_counters_then_moves(self):
        self.engine.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4 e8d7")
        self.assertEqual(self.engine.sync(), [])
        self.assertEqual(fen_of(self.engine), "8/3k4/8/8/4P3/8/8/4K3 w - - 1 2")

    def test_ucinewgame_keeps_the_position(self):
        self.engine.send("position startpos moves e2e4")
        before = fen_of(self.engine)
        self.engine.send("ucinewgame")
        self.assertEqual(self.engine.sync(), [])
        self.assertEqual(fen_of(self.engine), before)


class DeveloperCommands(EngineTestCase):
    def test_perft_and_divide(self):
        self.engine.send("position startpos")
        self.engine.send("perft 5")
        lines = self.engine.read_until(lambda l: l.startswith("took "), 30)
        self.assertEqual(lines[0], "4865609 nodes")
        self.assertRegex(lines[1], r"^took \d+ ms$")
        self.engine.send("divide 2")
        lines = self.engine.read_until(lambda l: l.startswith("took "), 30)
        self.assertEqual(len(lines), 22)
        self.assertIn("Nf3 20", lines)
        self.assertIn("e4 20", lines)
        self.assertEqual(lines[20], "20 moves 400 nodes")
        # "go perft N" is perft on the current position, as other engines take it.
        self.engine.send("position startpos moves e2e4")
        self.engine.send("go perft 3")
        self.assertEqual(self.engine.read_until(lambda l: l.startswith("took "), 10)[0], "13160 nodes")
        # The depth reads as "go depth" reads it.
        for line, error in [("perft", "info string perft arg expected"),
                            ("go perft", "info string perft arg expected"),
                            ("divide", "info string divide arg expected"),
                            ("go perft 0", "info string perft requires int parameter"),
                            ("go perft -1", "info string perft requires int parameter"),
                            ("go perft abc", "info string perft requires int parameter"),
                            ("perft 2x", "info string perft requires int parameter"),
                            ("divide 0", "info string divide requires int parameter")]:
            self.engine.send(line)
            self.assertEqual(self.engine.sync(), [error])
        # After a position that failed there is nothing to count.
        self.engine.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1")
        self.assertEqual(self.engine.sync(), ["info string illegal fen from GUI"])
        for line in ["go perft 2", "perft 2", "divide 1"]:
            self.engine.send(line)
            self.assertEqual(self.engine.sync(), ["info string no valid position"])

    def test_perft_runs_beside_the_command_loop(self):
        # A count of seconds: "isready" is answered at once, "stop" ends it.
        for start, stopped in [("go perft 7", r"^perft stopped after \d+ nodes$"),
                               ("divide 7", r"^\d+ moves counted, stopped: \d+ nodes$")]:
            with self.subTest(start):
                self.engine.send("position startpos")
                self.engine.send(start)
                time.sleep(0.2)
                begin = time.monotonic()
                self.engine.send("isready")
                self.engine.read_until(lambda l: l == "readyok", 5)
                self.assertLess(time.monotonic() - begin, 1.0)
                self.engine.send("stop")
                lines = self.engine.read_until(lambda l: l.startswith("took "), 5)
                self.assertLess(time.monotonic() - begin, 1.5)
                self.assertRegex(lines[-2], stopped)
                self.assertEqual(self.engine.sync(), [])
        # A line that needs the engine ends the count too, and then runs;
        # one that only prints leaves it counting.
        self.engine.send("perft 7")
        self.engine.send("d")
        lines = self.engine.read_until(lambda l: l.startswith("eval: "), 5)
        self.assertFalse([l for l in lines if l.startswith("took ")])
        self.engine.send("go perft 2")
        lines = self.engine.read_until(lambda l: l == "400 nodes", 5)
        self.assertRegex(lines[-3], r"^perft stopped after \d+ nodes$")
        self.assertEqual(self.engine.read_line(5)[:5], "took ")
        # "perft" piped in with nothing after it runs to its end.
        engine = EngineProcess()
        try:
            engine.send("perft 5")
            engine.proc.stdin.close()
            self.assertEqual(engine.read_until(lambda l: l.startswith("took "), 30)[-2],
                             "4865609 nodes")
            self.assertEqual(engine.wait_exit(5), 0)
        finally:
            engine.close()

    def test_pbench_and_bench(self):
        self.engine.send("pbench")
        lines = self.engine.read_until(lambda l: l in ("ALL OK",) or l.endswith("FAILED!") and "/" in l, 60)
        self.assertEqual(lines[-1], "ALL OK")
        self.assertEqual(sum(l == "passed" for l in lines), 26)
        self.assertEqual(lines[0], "position 1/26 : 8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1")
        self.assertRegex(lines[2], r"^took \d+(\.\d+)?(e-?\d+)? sec, [\d.e+inf]+ Mnps$")
        self.engine.send("bench")
        line = self.engine.read_until(lambda l: " nodes in " in l, 120)[-1]
        self.assertRegex(line, r"^\d+ nodes in \d+ msec \(\d+ nps\)$")
        # "quill4 bench" runs the same bench and ends without reading the
        # input, which stays open (test frameworks pass on their own).
        with tempfile.TemporaryFile() as out, subprocess.Popen(
                [ENGINE, "bench"], stdin=subprocess.PIPE, stdout=out,
                stderr=subprocess.PIPE) as run:
            run.stdin.write(b"uci\n")
            run.stdin.flush()
            try:
                status = run.wait(120)
            finally:
                run.kill()
            err = run.stderr.read().decode("utf-8", "replace")
            out.seek(0)
            lines = out.read().decode().splitlines()
        self.assertEqual(status, 0, err[-2000:])
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^\d+ nodes in \d+ msec \(\d+ nps\)$")
        self.assertEqual(lines[0].split()[0], line.split()[0])

    def test_bench_arguments_in_the_session_and_on_the_command_line(self):
        def nodes(line):
            self.assertRegex(line, r"^\d+ nodes in \d+ msec \(\d+ nps\)$")
            return int(line.split()[0])

        def session_bench(command):
            self.engine.send(command)
            return nodes(self.engine.read_until(lambda l: " nodes in " in l, 120)[-1])

        def command_line_bench(*args):
            run = subprocess.run([ENGINE, "bench", *args], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr[-2000:])
            lines = run.stdout.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            return nodes(lines[0])

        # One thread searches the same tree each time: the depth and the
        # table size are what the arguments say, in both places.
        shallow = session_bench("bench 1 1 9")
        self.assertEqual(command_line_bench("1", "1", "9"), shallow)
        self.assertEqual(session_bench("bench 1"), session_bench("bench"))
        self.assertLess(shallow, session_bench("bench 1 1 10"))
        self.assertEqual(session_bench("bench 0 0 1"), session_bench("bench 1 1 1"), "bounds clamp")
        self.assertNotEqual(session_bench("bench 16 1 10"), session_bench("bench 1 1 10"),
                            "a larger table changes the tree")
        self.assertGreater(command_line_bench("16", "4", "8"), 0)
        for line in ["bench x", "bench 16 two", "bench 1 1 deep", "bench 1 1 2x", "bench 1 1 9 9",
                     "bench nnue 16"]:
            self.engine.send(line)
            self.assertEqual(self.engine.sync(),
                             ["info string bench takes [hash MB] [threads] [depth] [nnue]"], line)
        # The depth is one the search can reach, 1 to 120 iterations, as
        # "go depth" reads it; beyond, an error at once in both places, not
        # a search that never ends.
        beyond = ["info string bench depth goes from 1 to 120"]
        for depth in ["121", "200", "0", "-3", "99999999999999999999"]:
            self.engine.send("bench 1 1 " + depth)
            self.assertEqual(self.engine.sync(), beyond, depth)
            run = subprocess.run([ENGINE, "bench", "1", "1", depth], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=10)
            self.assertEqual(run.stdout.decode().splitlines(), beyond, depth)
        self.assertEqual(session_bench("bench 1 1 +2"), session_bench("bench 1 1 2"))

    def test_d_and_flip(self):
        fen = "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"
        twin = "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3"
        self.engine.send("position fen " + fen)
        self.engine.send("d")
        lines = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
        self.assertEqual(lines[-2], "fen: " + fen)
        evaluation = lines[-1]
        self.engine.send("flip")
        self.assertEqual(fen_of(self.engine), twin)
        self.engine.send("d")
        self.assertEqual(self.engine.read_until(lambda l: l.startswith("eval: "), 10)[-1], evaluation)
        self.engine.send("flip")
        self.assertEqual(fen_of(self.engine), fen)
        # Chess960 castling rights and the move counters come through too.
        self.engine.send("position fen 1rk3r1/8/8/8/8/8/8/1RK3R1 w GBgb - 7 40")
        self.engine.send("flip")
        self.assertEqual(fen_of(self.engine), "1rk3r1/8/8/8/8/8/8/1RK3R1 b GBgb - 7 40")
        self.assertEqual(self.engine.sync(), [])

    def test_compiler(self):
        self.engine.send("compiler")
        lines = self.engine.sync()
        self.assertEqual([l.split(":")[0] for l in lines],
                         ["compiler", "standard", "target", "flags", "extensions", "bit operations"])
        self.assertRegex(lines[0], r"^compiler: (GCC|clang) \d+\.")
        self.assertRegex(lines[2], r"^target: .*, (32|64)-bit pointers$")
        self.assertRegex(lines[5], r"^bit operations: population count by .*, bit scan by ")

    def test_dump(self):
        self.engine.send("position startpos")
        self.engine.send("dump")
        lines = self.engine.read_until(lambda l: l.startswith("eval: "), 10)
        self.assertEqual(len(lines), 26)
        self.assertEqual(lines[0], "#####     " * 4)
        self.assertEqual(lines[24], "fen: " + START_FEN)
        self.assertRegex(lines[25], r"^eval: -?\d+$")

    def test_unknown_commands(self):
        for line in ["foo", "GO", "Position startpos", "gox", "stop1"]:
            with self.subTest(line=repr(line)):
                self.engine.send(line)
                self.assertEqual(self.engine.sync(), ["info string unknown command"])


if __name__ == "__main__":
    unittest.main()
