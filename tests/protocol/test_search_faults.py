"""Faults that stress runs and real clients found in searching: mate scores
shorter than the true mate, a search that aborted under a tight address
space, clocks at zero, the move overhead on short clocks, the pause of the
limited levels and searches that ended without a thinking line."""
import re
import shutil
import threading
import time
import unittest

from uci_harness import EngineProcess, EngineTestCase

MATE = re.compile(r" score mate (-?\d+)( lowerbound| upperbound)?")
SCORE = re.compile(r" score (cp|mate) (-?\d+)")
DEPTH = re.compile(r" depth (\d+)")


def session(commands, timeout=60.0, env=None):
    """Runs one engine through UCI set-up lines and a search; returns the
    lines up to "bestmove", the engine's exit status and its error output."""
    engine = EngineProcess(env=env)
    try:
        engine.uci()
        for line in commands:
            engine.send(line)
        _, _, lines = engine.bestmove(timeout)
        engine.send("quit")
        status = engine.wait_exit(10)
        err = engine.proc.stderr.read().decode("utf-8", "replace") if status is not None else ""
        return lines, status, err
    finally:
        engine.close()


def in_parallel(jobs):
    """Runs each job (a function without arguments) on a thread of its own and
    returns their results in order; engines are separate processes."""
    results = [None] * len(jobs)
    errors = []

    def run(i, job):
        try:
            results[i] = job()
        except Exception as e:  # reported by the caller's thread
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i, job)) for i, job in enumerate(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]
    return results


def mate_plies(value):
    """Plies to the mate of a "score mate N" value (N < 0: being mated)."""
    return 2 * value - 1 if value > 0 else -2 * value


class MateDistances(unittest.TestCase):
    """A mate score may name a longer mate than the shortest, never a shorter
    one: that mate does not exist. The distances come from endgame tables
    (Debian's gaviotatb gives 28 plies for the first; in these pawnless
    three-piece endings the tables' distance to the next capture is the
    distance to mate). Each position showed a mate too short at these depths
    before (the defender's pruned moves were taken as mated, and the root
    reported its first move's mate before the other moves were searched)."""

    # (position, plies to mate, positive when the side to move mates, depth)
    CASES = [
        ("8/8/8/8/8/3k4/8/3KR3 b - - 0 1", -28, 22),
        ("R7/8/8/8/8/8/3K1k2/8 b - - 0 1", -16, 16),
        ("8/K7/8/8/8/3k2Q1/8/8 b - - 0 1", -16, 15),
        ("Q7/8/6k1/8/8/1K6/8/8 b - - 0 1", -16, 15),
        ("8/2k5/8/8/5Q2/8/5K2/8 b - - 0 1", -16, 14),
        ("8/8/8/8/3k4/8/8/3KR3 w - - 1 2", 25, 16),
        ("8/8/8/8/8/3k4/8/3KQ3 w - - 0 1", 9, 14),
    ]
    # (Hash in MB, Threads): the table's size and the helpers change which
    # scores a search meets again.
    SETTINGS = [(1, 1), (4, 1), (64, 1), (4, 3)]

    def check(self, fen, plies, depth, hash_mb, threads):
        lines, status, err = session([
            "setoption name Hash value %d" % hash_mb,
            "setoption name Threads value %d" % threads,
            "position fen " + fen,
            "go depth %d" % depth,
        ])
        self.assertEqual(status, 0, err[-2000:])
        where = "%s at Hash %d, Threads %d" % (fen, hash_mb, threads)
        for line in lines:
            m = MATE.search(line)
            if not m:
                continue
            value, bound = int(m.group(1)), (m.group(2) or "").strip()
            # A lower bound on being mated and an upper bound on mating claim
            # only that the mate is no shorter.
            if (value < 0 and bound == "lowerbound") or (value > 0 and bound == "upperbound"):
                continue
            self.assertEqual(value > 0, plies > 0, "%s: %s" % (where, line))
            self.assertGreaterEqual(mate_plies(value), abs(plies), "%s: %s" % (where, line))
        return lines

    def test_no_mate_is_shorter_than_the_tables_say(self):
        jobs = [(lambda c=c, s=s: self.check(c[0], c[1], c[2], *s))
                for c in self.CASES for s in self.SETTINGS]
        for chunk in range(0, len(jobs), 4):
            in_parallel(jobs[chunk:chunk + 4])

    def test_a_short_mate_is_found_exactly(self):
        # The check above must see mates: a mate in 5 is reported as such.
        lines = self.check("8/8/8/8/8/3k4/8/3KQ3 w - - 0 1", 9, 14, 4, 1)
        scores = [SCORE.search(l) for l in lines if SCORE.search(l)]
        self.assertTrue(scores)
        self.assertEqual(scores[-1].groups(), ("mate", "5"))


class TightAddressSpace(unittest.TestCase):
    """Under a tight address space (ulimit -v) a large hash table and many
    threads may not all fit. The engine says what it could not set up and
    searches with what it has; a search itself allocates nothing, so it
    never aborts (before, the lines a timed search holds back were given
    memory in the middle of the search: "terminate called after throwing
    an instance of 'std::bad_alloc'")."""

    THREADS = re.compile(r"^info string only (\d+) of 16 threads could be started$")

    def run_limited(self, kilobytes):
        engine = EngineProcess(prefix=[self.prlimit, "--as=%d" % (kilobytes * 1024), "--"])
        setup, lines = [], []
        try:
            try:
                engine.uci()
                engine.send("setoption name Hash value 128")
                engine.send("setoption name Threads value 16")
                setup = engine.sync()
                engine.send("go movetime 300")
                _, _, lines = engine.bestmove(10)
                engine.sync()
                engine.send("quit")
            except (EOFError, BrokenPipeError):
                pass  # the engine ended: its status and error output tell why
            status = engine.wait_exit(10)
            err = engine.proc.stderr.read().decode("utf-8", "replace") if status is not None else ""
            return setup, lines, status, err
        finally:
            engine.close()

    def test_what_does_not_fit_is_reported_and_the_search_runs(self):
        self.prlimit = shutil.which("prlimit")
        if not self.prlimit:
            raise unittest.SkipTest("no prlimit (util-linux) to limit the address space")
        # A sanitizer build reserves far more address space than any of these.
        setup, lines, status, _ = self.run_limited(400000)
        if status != 0 and not setup and not lines:
            raise unittest.SkipTest("the engine does not start in 400 MB of address space")
        limits = list(range(160000, 272000, 4000))
        jobs = [(lambda k=k: self.run_limited(k)) for k in limits]
        results = []
        for chunk in range(0, len(jobs), 4):
            results += in_parallel(jobs[chunk:chunk + 4])
        for kilobytes, (setup, lines, status, err) in zip(limits, results):
            with self.subTest(kilobytes=kilobytes):
                self.assertEqual(status, 0, err[-500:])
                self.assertNotIn("bad_alloc", err)
                for line in setup:
                    m = self.THREADS.match(line)
                    if m:
                        self.assertTrue(1 <= int(m.group(1)) < 16, line)
                    else:
                        self.assertEqual(line, "info string couldn't set hash size")
                self.assertTrue(lines and lines[-1].startswith("bestmove "), lines[-3:])


MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"


class Clocks(EngineTestCase):
    def search(self, go, timeout=30.0):
        self.engine.send("position fen " + MIDDLEGAME)
        self.engine.send(go)
        return self.engine.bestmove(timeout)[2]

    def test_both_clocks_at_zero_are_no_clock(self):
        # Knights' UCI levels: no clock, a depth. The depth holds, not a
        # flag about to fall.
        lines = self.search("go depth 8 wtime 0 btime 0 movestogo 5")
        self.assertEqual(max(int(DEPTH.search(l).group(1)) for l in lines if DEPTH.search(l)), 8)
        # Without another limit the search goes on until "stop".
        self.engine.send("position fen " + MIDDLEGAME)
        self.engine.send("go wtime 0 btime 0")
        early = self.engine.read_for(0.8)
        self.assertFalse([l for l in early if l.startswith("bestmove")], early[-3:])
        self.engine.send("stop")
        self.engine.bestmove(5)

    def test_own_clock_at_zero_still_answers_at_once(self):
        for go in ("go wtime 0 btime 5000", "go btime 5000"):
            with self.subTest(go=go):
                start = time.monotonic()
                self.search(go, 5)
                self.assertLess(time.monotonic() - start, 0.5)

    def test_move_overhead_leaves_short_clocks_a_search(self):
        # The overhead comes off the clock once: the move's share shrinks
        # with it but stays a search. Each of these budgets is 40 ms or more,
        # and a search stops early only once it has used half of its budget.
        cases = [(1000, 10, 0), (1000, 10, 30), (1000, 10, 50), (1000, 10, 100),
                 (2000, 20, 100), (3000, 0, 100), (3000, 0, 500)]
        for left, inc, overhead in cases:
            with self.subTest(clock="%d+%d" % (left, inc), overhead=overhead):
                self.engine.send("setoption name Move Overhead value %d" % overhead)
                self.engine.sync()
                start = time.monotonic()
                lines = self.search("go wtime %d btime %d winc %d binc %d" % (left, left, inc, inc))
                self.assertGreaterEqual(time.monotonic() - start, 0.02, lines[-3:])
                depths = [int(DEPTH.search(l).group(1)) for l in lines if DEPTH.search(l)]
                self.assertGreaterEqual(max(depths), 3, lines[-3:])


class LimitedLevels(EngineTestCase):
    """A limited level keeps the move its node budget chooses but answers
    after a pause, as a person's opponent would, instead of at once."""

    POSITIONS = [MIDDLEGAME, "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 8"]

    def setUp(self):
        super().setUp()
        self.engine.send("setoption name UCI_LimitStrength value true")
        self.engine.send("setoption name UCI_Elo value 1400")
        self.engine.sync()

    def timed(self, fen, go):
        self.engine.send("position fen " + fen)
        self.engine.sync()
        start = time.monotonic()
        self.engine.send(go)
        move, _, _ = self.engine.bestmove(30)
        return move, time.monotonic() - start

    def test_the_pause_is_the_time_per_move_or_a_share_of_the_plan(self):
        for fen in self.POSITIONS:
            with self.subTest(fen=fen):
                fixed, fixed_time = self.timed(fen, "go movetime 1000")
                self.assertGreaterEqual(fixed_time, 0.95)
                # Full strength plans about 500 ms of 10+0.1; the level waits
                # a fifth to three fifths of that.
                clock, clock_time = self.timed(fen, "go wtime 10000 btime 10000 winc 100 binc 100")
                self.assertGreaterEqual(clock_time, 0.09)
                self.assertLess(clock_time, 3.0)
                # The strength is the budget's: the move is the same.
                self.assertEqual(fixed, clock)

    def test_stop_and_ponder_hit_answer_at_once(self):
        # "stop" ends the pause of a long fixed time; a ponder search has no
        # pause, which at 5+3 would last three seconds at least.
        for go, then in (("go movetime 20000", "stop"),
                         ("go ponder wtime 300000 btime 300000 winc 3000 binc 3000", "ponderhit")):
            with self.subTest(go=go):
                self.engine.send("position fen " + MIDDLEGAME)
                self.engine.send(go)
                time.sleep(0.3)
                start = time.monotonic()
                self.engine.send(then)
                self.engine.bestmove(10)
                self.assertLess(time.monotonic() - start, 2.0)


class EverySearchShowsALine(EngineTestCase):
    """The weakest level may spend its nodes before any root move is searched
    to its end; the move still comes after a line with depth, score and
    principal variation, which the interface shows."""

    # At level 800 these gave a bare "bestmove" before.
    POSITIONS = [
        "1r1r1qk1/p2n1p1p/bp1Pn1pQ/2pNp3/2P2P1N/1P5B/P6P/3R1RK1 w - - 0 1",
        "r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1",
    ]

    def test_a_line_comes_before_the_move(self):
        self.engine.send("setoption name UCI_LimitStrength value true")
        self.engine.send("setoption name UCI_Elo value 800")
        for fen in self.POSITIONS:
            for go in ("go wtime 10000 btime 10000 winc 100 binc 100", "go movetime 200"):
                with self.subTest(fen=fen, go=go):
                    self.engine.send("position fen " + fen)
                    self.engine.send(go)
                    move, _, lines = self.engine.bestmove(10)
                    shown = [l for l in lines if l.startswith("info") and DEPTH.search(l)
                             and SCORE.search(l) and " pv " in l]
                    self.assertTrue(shown, lines)
                    self.assertEqual(shown[-1].split(" pv ")[1].split()[0], move)


if __name__ == "__main__":
    unittest.main()
